#include "file_transcription/watch_folder_trust.h"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/core.h>

#include "file_transcription/media_paths.h"
#include "platform/posix/folder_trust.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;

// Their files are processes, devices and the kernel's settings: no user's recordings.
constexpr std::array<std::string_view, 3> kSystemFolders = {"/proc", "/sys", "/dev"};

std::optional<fs::path> system_folder_of(const fs::path& path) {
    for (const std::string_view folder : kSystemFolders) {
        if (lies_within(path.lexically_normal(), folder)) {
            return fs::path(folder);
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<void, std::string> check_watch_folder(const fs::path& folder) {
    if (auto trusted = posix::check_user_folder(folder, kNotWatched); !trusted) {
        return trusted;
    }
    std::error_code error;
    if (!fs::is_directory(folder, error) || error) {
        return std::unexpected(fmt::format("'{}' is not a folder", folder.string()));
    }
    const fs::path resolved = fs::canonical(folder, error);
    for (const fs::path& form : {folder, error ? folder : resolved}) {
        if (const auto system = system_folder_of(form)) {
            if (form == *system) {
                return std::unexpected(
                    fmt::format("The folder {} holds the system's own files, so {}.",
                                folder.string(), kNotWatched));
            }
            return std::unexpected(
                fmt::format("The folder {} lies in {}, which holds the system's own files, so {}.",
                            folder.string(), system->string(), kNotWatched));
        }
    }
    return {};
}

std::expected<void, std::string> check_watch_folder_change(
    const std::vector<settings::WatchFolderConfig>& before,
    const std::vector<settings::WatchFolderConfig>& after) {
    for (const auto& folder : after) {
        const bool kept = std::ranges::any_of(before, [&](const auto& earlier) {
            return earlier.path == folder.path && (earlier.enabled || !folder.enabled);
        });
        if (kept) {
            continue;
        }
        if (auto trusted = check_watch_folder(folder.path); !trusted) {
            return trusted;
        }
    }
    return {};
}

}  // namespace wim_dax::file_transcription
