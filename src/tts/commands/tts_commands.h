#pragma once

// The page's speech commands added to the running app's dispatcher.

#include <expected>
#include <memory>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "platform/threads/task_group.h"
#include "settings/settings_service.h"
#include "tts/commands/speech_core.h"

namespace wim_dax::tts::commands {

// `core`, `settings` and `events` outlive the dispatcher and every command thread; the pack
// downloads run in `pack_downloads`, which its owner stops before those go.
std::expected<void, std::string> register_tts_commands(
    platform::CommandDispatcher& dispatcher, SpeechCore& core, settings::SettingsService& settings,
    platform::EventSink& events, std::shared_ptr<threads::TaskGroup> pack_downloads);

}  // namespace wim_dax::tts::commands
