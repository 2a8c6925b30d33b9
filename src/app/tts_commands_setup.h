#pragma once

#include <memory>

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"
#include "platform/threads/task_group.h"
#include "tts/commands/speech_core.h"

namespace wim_dax::app {

// The speech commands' core over the app's speech manager, made and registered on first use
// (the local API's routes need it before the commands are registered); none without a manager.
std::shared_ptr<tts::commands::SpeechCore> manage_speech_core(const shell::AppHandle& app);

// The threads of the voice pack downloads, which use the core, the settings and the events:
// the shutdown stops them before the state goes.
struct TtsPackDownloads {
    std::shared_ptr<threads::TaskGroup> threads = std::make_shared<threads::TaskGroup>();
};

// The speech commands, over the speech manager start-up made; none without one.
void register_tts_commands_setup(const shell::AppHandle& app,
                                 platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
