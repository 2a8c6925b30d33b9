#pragma once

// The page's speech commands added to the running app's dispatcher.

#include <expected>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "settings/settings_service.h"
#include "tts/commands/speech_core.h"

namespace wim_dax::tts::commands {

// `core` and `settings` outlive the dispatcher.
std::expected<void, std::string> register_tts_commands(platform::CommandDispatcher& dispatcher,
                                                       SpeechCore& core,
                                                       settings::SettingsService& settings);

}  // namespace wim_dax::tts::commands
