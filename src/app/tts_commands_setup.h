#pragma once

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

// The speech commands, over the speech manager start-up made; none without one.
void register_tts_commands_setup(const shell::AppHandle& app,
                                 platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
