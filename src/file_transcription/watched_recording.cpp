#include "file_transcription/watched_recording.h"

#include <sys/stat.h>

#include <fmt/core.h>

#include "file_transcription/media_paths.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;

// The folder without a trailing separator.
fs::path folder_itself(const fs::path& folder) {
    const fs::path normal = folder.lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

}  // namespace

std::optional<std::string> passed_over_reason(const fs::path& folder, const fs::path& path) {
    const fs::path root = folder_itself(folder);
    const fs::path file = path.lexically_normal();
    const std::string shown = path.string();
    if (file == root || !lies_within(file, root)) {
        return fmt::format("'{}' is outside the watched folder", shown);
    }
    fs::path part = root;
    for (const auto& name : file.lexically_relative(root)) {
        part /= name;
        const bool last = part == file;
        if (name.string().starts_with(".")) {
            return fmt::format("'{}' {}", shown, last ? "is hidden" : "lies in a hidden folder");
        }
        struct stat status {};
        if (::lstat(part.c_str(), &status) != 0) {
            return std::nullopt;
        }
        if (S_ISLNK(status.st_mode)) {
            return fmt::format("'{}' {}", shown, last ? "is a link" : "lies in a linked folder");
        }
    }
    return std::nullopt;
}

}  // namespace wim_dax::file_transcription
