#pragma once

// The voices of the engine that the settings put in force.

#include <expected>
#include <string>
#include <vector>

#include "settings/settings_types.h"
#include "tts/engine_voices.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::tts {

// Blocking; an engine without a voice list gives an empty list, the local runtime its
// inventory.
std::expected<std::vector<VoiceInfo>, std::string> available_tts_voices(const TtsManager& manager);
// As available_tts_voices, for the engine a given settings record puts in force.
std::expected<std::vector<VoiceInfo>, std::string> tts_voices_for_settings(
    const TtsManager& manager, const settings::AppSettings& settings);

// The runtime's voices for the provider and model in force; only the providers the runtime
// hosts have any, and for them the runtime is started first when a supervisor is there.
std::expected<std::vector<VoiceInfo>, std::string> fetch_runtime_voice_inventory(
    const TtsManager& manager, const settings::AppSettings& settings);

}  // namespace wim_dax::tts
