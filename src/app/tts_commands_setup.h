#pragma once

#include <memory>

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"
#include "tts/commands/speech_core.h"

namespace wim_dax::app {

// The speech commands' core over the app's speech manager, made and registered on first use
// (the local API's routes need it before the commands are registered); none without a manager.
std::shared_ptr<tts::commands::SpeechCore> manage_speech_core(const shell::AppHandle& app);

// The speech commands, over the speech manager start-up made; none without one.
void register_tts_commands_setup(const shell::AppHandle& app,
                                 platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
