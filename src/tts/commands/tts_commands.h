#pragma once

// The page's speech commands added to the running app's dispatcher.

#include <expected>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"
#include "tts/commands/speech_core.h"

namespace wim_dax::tts::commands {

// `core`, `settings` and `events` outlive the dispatcher and every command thread.
std::expected<void, std::string> register_tts_commands(platform::CommandDispatcher& dispatcher,
                                                       SpeechCore& core,
                                                       settings::SettingsService& settings,
                                                       platform::EventSink& events);

}  // namespace wim_dax::tts::commands
