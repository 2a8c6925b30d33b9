#pragma once

// The overlay and tray setting commands on the dispatcher: the overlay's position and style,
// the tray icon switch and the app language (the tray menu's labels follow it).

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

void register_overlay_tray_commands(const shell::AppHandle& app,
                                    platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
