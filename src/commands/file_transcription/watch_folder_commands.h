#pragma once

// The watch-folder page's commands: list, add, enable, change and remove folders, list the
// media files already in one with the state of their transcripts, and queue chosen ones.

#include <expected>
#include <memory>
#include <string>

#include "file_transcription/watch_folder_manager.h"
#include "platform/bridge/command_dispatcher.h"
#include "settings/settings_service.h"

namespace wim_dax::commands::file_transcription {

struct WatchFolderCommandServices {
    std::shared_ptr<settings::SettingsService> settings;  // required
    // The "watchManager" state; none when it is not managed.
    std::shared_ptr<wim_dax::file_transcription::WatchFolderManager> manager;
};

std::expected<void, std::string> register_watch_folder_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const WatchFolderCommandServices> services);

}  // namespace wim_dax::commands::file_transcription
