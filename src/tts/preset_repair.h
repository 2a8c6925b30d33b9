#pragma once

// Saved voice presets brought back in line with what still exists: presets of deleted voice
// profiles and of retired Qwen3 custom-voice models go, and the selection follows the active
// preset.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings_service.h"
#include "settings/settings_types.h"

namespace wim_dax::tts {

// The ids of the voice profiles that exist, or the listing's error.
using VoiceProfileIds = std::function<std::expected<std::vector<std::string>, std::string>()>;

// The active preset when it still exists, else the first, becomes the selection; with no
// preset left the preset-derived choices are cleared (provider and model stay).
void reconcile_active_tts_voice_preset(settings::AppSettings& settings);

// The presets after the repair, in stored order; the settings are written only when a preset
// was removed. A failed profile listing is the only error, and then nothing is written.
std::expected<std::vector<settings::TtsVoicePreset>, std::string> repaired_tts_voice_presets(
    settings::SettingsService& service, const VoiceProfileIds& profile_ids);

}  // namespace wim_dax::tts
