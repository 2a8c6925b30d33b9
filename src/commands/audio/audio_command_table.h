#pragma once

// The audio device commands on the dispatcher, in their registration order, over one recording
// manager. The level preview sends its levels to the window that started it; the test sound
// plays on a task, so its command answers at once.

#include <expected>
#include <functional>
#include <string>

#include "commands/audio/audio_commands.h"
#include "platform/bridge/command_dispatcher.h"

namespace wim_dax::commands::audio {

struct AudioCommandServices {
    AudioCommandContext context;
    // Starts a task on the shared runtime; false when it cannot. None: the task runs in place.
    std::function<bool(std::function<void()>)> spawn;
};

// Fails when a command of the same name is there already.
std::expected<void, std::string> register_audio_commands(platform::CommandDispatcher& dispatcher,
                                                         AudioCommandServices services);

}  // namespace wim_dax::commands::audio
