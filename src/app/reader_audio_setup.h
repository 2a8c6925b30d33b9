#pragma once

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

// The Reader audio commands, over the speech manager made at setup; nothing without one.
void register_reader_audio_setup(const shell::AppHandle& app,
                                 platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
