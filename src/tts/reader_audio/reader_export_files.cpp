/*
 * Names, creates, pads and finally places the WAV file of a Reader export. Audio goes first to a
 * uniquely named temporary file in the destination's folder; once it is complete, it is renamed
 * over the destination, so nobody sees a half-written export there. If that rename fails, the same
 * naming function supplies a second temporary file, filled by copying. Failures come back as text
 * for the caller to show.
 */
#include "tts/reader_audio/reader_export_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/core.h>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "tts/reader_audio/private_files.h"
#include "tts/reader_audio/rendered_audio.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;

// A stem must be valid UTF-8 because it becomes title text or part of a formatted name; a blank
// one would name nothing.
bool usable_stem(const std::string& stem) {
    return text::is_valid_utf8(stem) && !text::trim(stem).empty();
}

// A copy of `source` at `target`, which must not exist; the system's text on failure.
std::expected<void, std::string> copy_to_new_file(const fs::path& source, const fs::path& target) {
    posix::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) {
        return std::unexpected(posix::os_error_text(errno));
    }
    // O_EXCL makes the open fail if the target exists, so the copy can't overwrite another file or
    // write through a link planted under that name.
    posix::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out) {
        return std::unexpected(posix::os_error_text(errno));
    }
    // From here each early return deletes the part-written copy; only `release` below keeps it. It
    // is set up after the open, so a file that already stood there is not removed.
    FileRemoval partial(target);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        // A signal can interrupt the read before any byte arrives; that is no error, so the read
        // is repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(posix::os_error_text(errno));
        }
        if (got == 0) {
            break;
        }
        if (!posix::write_all(out.get(), std::string_view(buffer, static_cast<std::size_t>(got)))) {
            return std::unexpected(posix::os_error_text(errno));
        }
    }
    // Closed by hand rather than by the destructor because some file systems report a failed write
    // only at close. The copy counts as complete only after this succeeds.
    if (::close(out.release()) != 0) {
        return std::unexpected(posix::os_error_text(errno));
    }
    partial.release();
    return {};
}

}  // namespace

std::string reader_file_stem(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return name;
    }
    return name.substr(0, dot);
}

std::string audiobook_title_from_path(const fs::path& path) {
    const auto stem = reader_file_stem(path);
    return usable_stem(stem) ? stem : text::utf8_lossy(path.native());
}

fs::path reader_export_temp_wav_path(const fs::path& output) {
    auto stem = reader_file_stem(output);
    if (!usable_stem(stem)) {
        stem = "reader-export";
    }
    const fs::path name = fmt::format("{}.wimdax-{}.tmp.wav", stem, random::uuid_v4());
    // A bare file name has an empty parent, and the temporary file then lies in the working
    // directory too.
    const auto parent = output.parent_path();
    return parent.empty() ? name : parent / name;
}

std::expected<audio_toolkit::Pcm16WavStream, std::string> create_reader_export_wav(
    const fs::path& path) {
    auto writer = audio_toolkit::Pcm16WavStream::create(path, kReaderSampleRate,
                                                        audio_toolkit::WavCreate::Exclusive);
    if (!writer) {
        return std::unexpected("WAV write error: " + writer.error());
    }
    return writer;
}

std::expected<void, std::string> write_wav_silence(audio_toolkit::Pcm16WavStream& writer,
                                                   std::uint64_t count) {
    if (auto written = writer.append_silence(count); !written) {
        return std::unexpected("WAV sample write error: " + written.error());
    }
    return {};
}

std::uint32_t reader_samples_to_ms(std::uint64_t samples) {
    // For example, the unit gap of 2,880 samples gives 2880 / 24000 * 1000 = 120 ms. The limit is
    // applied before the cast, since converting a double that doesn't fit the integer type is
    // undefined.
    const double ms = std::round(static_cast<double>(samples) / kReaderSampleRate * 1000.0);
    return static_cast<std::uint32_t>(
        std::min(ms, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

std::expected<void, std::string> move_export_into_place(const fs::path& temporary,
                                                        const fs::path& destination) {
    // Private while it was written; the finished export is an ordinary file of the user's.
    ::chmod(temporary.c_str(), 0644);
    if (std::rename(temporary.c_str(), destination.c_str()) == 0) {
        return {};
    }
    // Read at once, because the calls of the copy path overwrite errno. The text is reported only
    // if the copy fails as well.
    const std::string rename_error = posix::os_error_text(errno);
    // Another file system: a sibling of the destination is filled and renamed over it.
    const auto sibling = reader_export_temp_wav_path(destination);
    auto moved = copy_to_new_file(temporary, sibling);
    if (moved && std::rename(sibling.c_str(), destination.c_str()) != 0) {
        moved = std::unexpected(posix::os_error_text(errno));
        // Destroyed at the end of this block, which deletes the sibling that could not be renamed.
        // The error text is taken first, before the removal can change errno.
        FileRemoval leftover(sibling);
    }
    // A rename would have taken the temporary file away; after a copy it must be deleted
    // separately.
    if (moved && ::unlink(temporary.c_str()) != 0) {
        moved = std::unexpected(posix::os_error_text(errno));
    }
    if (!moved) {
        return std::unexpected(fmt::format(
            "Failed to move completed audiobook into place: {}; copy fallback failed: {}",
            rename_error, moved.error()));
    }
    return {};
}

}  // namespace wim_dax::tts::reader_audio
