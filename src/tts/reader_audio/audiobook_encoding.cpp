/*
 * Prepares and runs the ffmpeg call that turns a WAV file into an MP3 or AAC audiobook with tags,
 * chapter marks and an optional cover. The metadata text and the cover file are made first, and
 * their paths then go into the argument list in a fixed input order that the stream mapping relies
 * on. A missing or unusable cover gives no value, while a failed ffmpeg run gives an error text.
 */
#include "tts/reader_audio/audiobook_encoding.h"

#include <sys/wait.h>

#include <cstdlib>

#include <fmt/core.h>

#include "platform/posix/private_file.h"
#include "platform/random/random.h"
#include "platform/text/base64.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "reader/reader_files.h"
#include "reader/reader_helper_runner.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;

// Applies to the decoded image, 8,388,608 bytes; the base64 text of such a cover is about a third
// longer, some 11.2 million characters.
constexpr std::size_t kMostCoverBytes = 8 * 1024 * 1024;

// Blank text counts as absent, so a title of spaces writes no tag.
std::optional<std::string> trimmed_value(const std::optional<std::string>& value) {
    if (!value) {
        return std::nullopt;
    }
    const auto trimmed = text::trim(*value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

// The prefix and the absolute path keep a name that starts with "-" from being read as an option,
// and a colon in it from being read as a protocol. From /tmp, "a/../b.wav" becomes
// "file:/tmp/b.wav".
std::string file_argument(const fs::path& path) {
    return "file:" + fs::absolute(path).lexically_normal().string();
}

}  // namespace

std::optional<fs::path> find_audiobook_ffmpeg(std::span<const fs::path> folders) {
    // The variable wins over PATH and the given folders; a value that fails a test is passed over
    // without an error.
    if (const char* value = std::getenv("WIM_DAX_FFMPEG");
        value != nullptr && text::is_valid_utf8(value) && reader::names_regular_file(value)) {
        return fs::path(value);
    }
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        for (;;) {
            // For "/usr/bin:bin:/opt/bin" this tries /usr/bin, skips "bin" and tries /opt/bin. In
            // the last entry no colon is found, and substr takes the whole rest.
            const auto colon = rest.find(':');
            const auto folder = rest.substr(0, colon);
            // An empty or relative entry would run a program from whatever folder is current.
            if (folder.starts_with('/') &&
                reader::names_regular_file(fs::path(folder) / "ffmpeg")) {
                return fs::path(folder) / "ffmpeg";
            }
            // Must leave before the prefix is removed: npos + 1 wraps to 0, nothing would be cut
            // off, and the loop would never end.
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    }
    for (const auto& folder : folders) {
        if (reader::names_regular_file(folder / "ffmpeg")) {
            return folder / "ffmpeg";
        }
    }
    return std::nullopt;
}

// Puts a backslash before each character that has a meaning in the format: "A=B;C" becomes
// "A\=B\;C". Going byte by byte is fine for UTF-8, whose multibyte sequences contain no ASCII
// bytes.
std::string escape_ffmetadata_value(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // ffmpeg's reader ends a line at CR as well as at LF.
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n' || c == '\r') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string build_ffmetadata(const std::optional<std::string>& title,
                             const std::optional<std::string>& author,
                             std::span<const ReaderAudiobookChapterMark> marks) {
    // ffmpeg recognises the format by this line, so it has to come first.
    std::string out = ";FFMETADATA1\n";
    if (const auto value = trimmed_value(title)) {
        const auto escaped = escape_ffmetadata_value(*value);
        out += fmt::format("title={}\nalbum={}\n", escaped, escaped);
    }
    if (const auto value = trimmed_value(author)) {
        const auto escaped = escape_ffmetadata_value(*value);
        out += fmt::format("artist={}\nalbum_artist={}\n", escaped, escaped);
    }
    // Chapters follow the book's tags, because a key after a section header belongs to that
    // section. With the millisecond time base, START=1500 means 1.5 seconds.
    for (const auto& mark : marks) {
        out += fmt::format("[CHAPTER]\nTIMEBASE=1/1000\nSTART={}\nEND={}\ntitle={}\n",
                           mark.start_ms, mark.end_ms, escape_ffmetadata_value(mark.title));
    }
    return out;
}

std::optional<fs::path> write_audiobook_cover(const std::optional<std::string>& cover_data_url) {
    if (!cover_data_url) {
        return std::nullopt;
    }
    const auto trimmed = text::trim(*cover_data_url);
    const auto comma = trimmed.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const auto header = trimmed.substr(0, comma);
    if (header.find("base64") == std::string_view::npos) {
        return std::nullopt;
    }
    // An image type other than JPEG is not refused; its file is named ".png".
    const bool jpeg = header.find("jpeg") != std::string_view::npos ||
                      header.find("jpg") != std::string_view::npos;
    const auto bytes = text::decode_base64_strict(text::trim(trimmed.substr(comma + 1)));
    if (!bytes || bytes->empty() || bytes->size() > kMostCoverBytes) {
        return std::nullopt;
    }
    // The random id keeps parallel exports from sharing a name. Nothing here deletes the file, so
    // that falls to the caller.
    const auto path =
        fs::temp_directory_path() /
        fmt::format("wimdax-reader-cover-{}.{}", random::uuid_v4(), jpeg ? "jpg" : "png");
    const std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!posix::write_new_private_file(path, content)) {
        return std::nullopt;
    }
    return path;
}

std::vector<std::string> audiobook_ffmpeg_arguments(AudiobookFormat format, const fs::path& wav,
                                                    const fs::path& metadata,
                                                    const std::optional<fs::path>& cover,
                                                    const fs::path& output) {
    // Each input reads only local files, and nothing waits on standard input.
    std::vector<std::string> args{"-nostdin", "-y"};
    // The whitelist is a per-input option in ffmpeg, so it is repeated before each "-i".
    const auto add_input = [&args](const fs::path& path) {
        args.insert(args.end(), {"-protocol_whitelist", "file", "-i", file_argument(path)});
    };
    // The order sets the input numbers used below: 0 is the audio, 1 the metadata, 2 the cover. An
    // input added in between would shift them.
    add_input(wav);
    add_input(metadata);
    if (cover) {
        add_input(*cover);
    }
    // An explicit map turns off ffmpeg's own stream choice, so the cover needs a map too.
    args.insert(args.end(), {"-map", "0:a"});
    if (cover) {
        args.insert(args.end(), {"-map", "2:v"});
    }
    args.insert(args.end(), {"-map_metadata", "1"});
    if (format == AudiobookFormat::Mp3) {
        args.insert(args.end(), {"-c:a", "libmp3lame", "-b:a", "128k", "-write_id3v2", "1"});
        if (cover) {
            args.insert(args.end(), {"-c:v", "mjpeg"});
        }
    } else {
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "96k"});
        if (cover) {
            args.insert(args.end(), {"-c:v", "mjpeg", "-disposition:v", "attached_pic"});
        }
        // Names the container outright, so it does not depend on the output's extension; the MP3
        // branch leaves that choice to the extension.
        args.insert(args.end(), {"-f", "ipod"});
    }
    // Output options apply to the file named after them, so the path comes last.
    args.push_back(file_argument(output));
    return args;
}

std::expected<void, std::string> run_audiobook_ffmpeg(const fs::path& ffmpeg,
                                                      const std::vector<std::string>& arguments) {
    auto finished =
        reader::run_child_captured({.program = ffmpeg, .arguments = arguments}, std::nullopt, 0);
    if (!finished) {
        return std::unexpected("Failed to run ffmpeg: " + finished.error().detail);
    }
    const int status = finished->status.wait_status;
    // The exit code has a meaning only after a normal exit, hence the order; a child ended by a
    // signal counts as a failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
    }
    // The last line of the trimmed error output, without its line ending.
    std::string_view text = finished->error_text;
    const auto newline = text.find_last_of('\n');
    auto last = newline == std::string_view::npos ? text : text.substr(newline + 1);
    if (last.ends_with('\r')) {
        last.remove_suffix(1);
    }
    return std::unexpected(fmt::format("ffmpeg failed to encode the audiobook ({}): {}",
                                       finished->status.text(), last));
}

}  // namespace wim_dax::tts::reader_audio
