#pragma once

// The audio device commands of the pages, over the running recording manager.

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

// Needs the recording manager; without it the commands stay away and a warning says why. The
// test sound plays on the shared runtime's blocking pool.
void register_audio_device_commands(const shell::AppHandle& app,
                                    platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
