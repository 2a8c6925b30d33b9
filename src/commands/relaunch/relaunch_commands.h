#pragma once

// `prepare_macos_permission_relaunch` and `open_screen_recording_settings`.

#include <expected>
#include <functional>
#include <string>

#include "commands/relaunch/relaunch_watcher.h"
#include "platform/bridge/command_dispatcher.h"

namespace wim_dax::commands::relaunch {

struct RelaunchServices {
    // The process the watcher waits for and the program it starts again.
    std::function<std::expected<RelaunchTarget, std::string>()> target = current_relaunch_target;
};

// X11 grants no screen recording permission, so there is no settings pane to open and no
// reason to restart for one.
inline constexpr std::string_view kNoScreenRecordingPermission =
    "Failed to open Screen Recording settings: this desktop has no screen recording permission "
    "to grant.";

std::expected<void, std::string> register_relaunch_commands(platform::CommandDispatcher& dispatcher,
                                                            RelaunchServices services = {});

}  // namespace wim_dax::commands::relaunch
