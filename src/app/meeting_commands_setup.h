#pragma once

// The meeting commands of the pages, over the application's meeting manager.

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

void register_meeting_commands(const shell::AppHandle& app,
                               platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
