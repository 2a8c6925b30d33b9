#include "commands/file_transcription/watch_folder_files.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "bindings/json/json_writer.h"
#include "commands/file_transcription/transcription_record_fields.h"
#include "file_transcription/media_paths.h"
#include "file_transcription/watched_recording.h"
#include "platform/text/utf8.h"

namespace wim_dax::commands::file_transcription {
namespace {

namespace fs = std::filesystem;
namespace transcription = wim_dax::file_transcription;

constexpr std::size_t kMostFiles = 1000;
constexpr std::uint64_t kLargeMedia = 50ull * 1024 * 1024;
constexpr std::uint64_t kMediumMedia = 10ull * 1024 * 1024;

std::uint64_t size_or_zero(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// Depth first with a stack of folders, stopping at the limit; what the watch folders pass over
// is left out.
std::vector<fs::path> media_below(const fs::path& root) {
    std::vector<fs::path> files;
    std::vector<fs::path> folders{root};
    while (!folders.empty() && files.size() < kMostFiles) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (files.size() >= kMostFiles) {
                break;
            }
            if (transcription::passed_over_reason(root, it->path())) {
                continue;
            }
            std::error_code type_error;
            const auto type = it->symlink_status(type_error).type();
            if (type_error) {
                continue;
            }
            if (type == fs::file_type::directory) {
                folders.push_back(it->path());
            } else if (type == fs::file_type::regular &&
                       transcription::is_supported_media_path(it->path())) {
                files.push_back(it->path());
            }
        }
    }
    std::ranges::sort(files);
    return files;
}

void set_status(WatchFolderExistingFile& file, std::uint64_t media_size,
                const fs::path& transcript) {
    std::error_code ec;
    file.has_transcript = fs::is_regular_file(transcript, ec) && !ec;
    if (!file.has_transcript) {
        return;
    }
    const auto size = fs::file_size(transcript, ec);
    const auto review = [&](const char* warning) {
        file.transcript_status = WatchFolderTranscriptStatus::NeedsReview;
        file.transcript_warning = warning;
    };
    file.transcript_status = WatchFolderTranscriptStatus::Present;
    if (ec || size == 0) {
        review("Output file is empty.");
    } else if (media_size >= kLargeMedia && size < 800) {
        review("Output file is very small for a large media file.");
    } else if (media_size >= kMediumMedia && size < 200) {
        review("Output file is very small for this media file.");
    } else if (size < 80) {
        review("Output file is very short.");
    }
}

}  // namespace

std::vector<WatchFolderExistingFile> list_media_files(const settings::WatchFolderConfig& folder) {
    const fs::path root = folder.path;
    std::vector<WatchFolderExistingFile> listed;
    for (const auto& path : media_below(root)) {
        const std::uint64_t size = size_or_zero(path);
        WatchFolderExistingFile file{
            .path = text::utf8_lossy(path.string()),
            .relative_path = text::utf8_lossy(path.lexically_relative(root).string()),
            .size_bytes = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(size, std::numeric_limits<std::uint32_t>::max()))};
        set_status(file, size, transcription::transcript_path(path, folder.output_format));
        listed.push_back(std::move(file));
    }
    return listed;
}

nlohmann::ordered_json existing_file_json(const WatchFolderExistingFile& file) {
    // Texts, a count, a flag and a status always write.
    return *bindings::write_json_value(file);
}

}  // namespace wim_dax::commands::file_transcription
