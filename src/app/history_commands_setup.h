#pragma once

// The history and statistics commands of the pages, over the application's history manager.

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

void register_history_commands(const shell::AppHandle& app,
                               platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
