#pragma once

// A voice preset built from the form the pages send; no setting is read or written.

#include <expected>
#include <optional>
#include <string>

#include "settings/voice_presets.h"

namespace wim_dax::tts {

// Trims the provider and model (both required), names the preset, and clamps and normalises
// its tuning for the provider. Without an id a fresh "tts-preset-<uuid>" is given.
std::expected<settings::TtsVoicePreset, std::string> voice_preset_from_input(
    const settings::TtsVoicePresetInput& input, const std::optional<std::string>& id);

}  // namespace wim_dax::tts
