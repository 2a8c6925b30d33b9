#pragma once

// The voice preset Reader speech uses: the one named, else the active, else the first saved,
// else one built from the current speech selection; a private copy carrying the playback rate.

#include <expected>
#include <optional>
#include <string>

#include "settings/settings_types.h"
#include "settings/voice_presets.h"

namespace wim_dax::tts::reader_audio {

// An id that names no saved preset fails with "Unknown Reader voice preset '{}'."; a blank id
// is no id. A given rate is held to 0.5 .. 2.0 and becomes the copy's `tempo_rate`.
std::expected<settings::TtsVoicePreset, std::string> resolve_reader_voice_preset(
    const settings::AppSettings& settings, const std::optional<std::string>& preset_id,
    std::optional<float> playback_rate);

}  // namespace wim_dax::tts::reader_audio
