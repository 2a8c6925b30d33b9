#pragma once

// Which folders may be watched: those whose recordings and transcripts are the user's alone, as
// every folder the program reads from or writes into for the user.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_records.h"

namespace wim_dax::file_transcription {

inline constexpr std::string_view kNotWatched = "Wim Dax does not watch it";

// Refuses, with the sentence the other folder settings give ending in "so Wim Dax does not
// watch it.", a folder that is named by a relative path, that someone other than the user can
// change (the shared temporary folders among them), that lies in the system's own folders, or
// that is not an existing folder ("'{path}' is not a folder").
std::expected<void, std::string> check_watch_folder(const std::filesystem::path& folder);

// Refuses a change of the stored folders from `before` to `after` that names a folder to watch
// that may not be: a new path, or one turned on again. Folders kept as they were pass, so that
// one refused since it was stored does not hold back changes of the others.
std::expected<void, std::string> check_watch_folder_change(
    const std::vector<settings::WatchFolderConfig>& before,
    const std::vector<settings::WatchFolderConfig>& after);

}  // namespace wim_dax::file_transcription
