#pragma once

// The media files already inside a watched folder, at most 1000, with the state of the
// transcript beside each.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings_records.h"

namespace wim_dax::commands::file_transcription {

enum class WatchFolderTranscriptStatus { Missing, Present, NeedsReview };

struct WatchFolderExistingFile {
    std::string path;
    std::string relative_path;
    std::uint32_t size_bytes = 0;
    bool has_transcript = false;
    WatchFolderTranscriptStatus transcript_status = WatchFolderTranscriptStatus::Missing;
    std::optional<std::string> transcript_warning;
};

// What the watch folders pass over (hidden names, links) is left out; unreadable entries are
// skipped.
std::vector<WatchFolderExistingFile> list_media_files(const settings::WatchFolderConfig& folder);

nlohmann::ordered_json existing_file_json(const WatchFolderExistingFile& file);

}  // namespace wim_dax::commands::file_transcription
