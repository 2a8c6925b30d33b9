#pragma once

// The preset editor's input turned into a preset, as saving it would store it.

#include <expected>
#include <optional>
#include <string>

#include "settings/voice_presets.h"

namespace wim_dax::tts {

// Fails with "A TTS provider is required for voice presets." or "A TTS model is required for
// voice presets."; a preset being replaced keeps `existing_id`, a new one gets a fresh id.
std::expected<settings::TtsVoicePreset, std::string> tts_voice_preset_from_input(
    const settings::TtsVoicePresetInput& input, const std::optional<std::string>& existing_id);

// The ranges every speech engine takes: tempo 0.5 to 2, exaggeration 0 to 2, expressiveness,
// randomness, guidance and stability 0 to 1. The repetition penalty is left to the caller.
void clamp_tts_tuning(settings::TtsVoiceTuningSettings& tuning);

}  // namespace wim_dax::tts
