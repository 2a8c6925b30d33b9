#pragma once

// The shell's plugin commands over the plugin services the application registered.

#include <expected>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

std::expected<void, std::string> register_app_plugin_commands(
    const shell::AppHandle& app, platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
