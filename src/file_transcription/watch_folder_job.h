#pragma once

// One queued file of a watch folder: a permit, a stable file, its transcript beside it, and
// every stage reported as "watch-folder-progress".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "settings/settings_records.h"

namespace wim_dax::file_transcription {

class WatchFolderManager;

struct MediaFileState {
    std::uint64_t size = 0;
    std::optional<std::filesystem::file_time_type> modified;
    bool operator==(const MediaFileState&) const = default;
};

// Size and modification time, following links; "failed to inspect '{path}': {error}" or
// "'{path}' is not a file".
std::expected<MediaFileState, std::string> inspect_media_file(const std::filesystem::path& path);

// Stable once three polls 500 ms apart saw no change; gives up after 30 seconds.
std::expected<void, std::string> wait_for_stable_file(const std::filesystem::path& path);

// Runs on the blocking pool; the path leaves the pending set when it ends.
void process_watch_folder_job(const std::shared_ptr<WatchFolderManager>& manager,
                              const settings::WatchFolderConfig& config,
                              const std::filesystem::path& source);

}  // namespace wim_dax::file_transcription
