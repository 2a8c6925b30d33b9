#pragma once

// The voices of the MLX speech model in force, found in its installed folder: fixed speaker
// sets, one file per voice, or the voice names of its configuration.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_types.h"
#include "tts/engine_voices.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::tts {

// "af_sample" gives "Sample", "am_alpha_beta" "Alpha Beta", "tara" "Tara".
std::string voice_label_from_id(std::string_view id);

std::optional<std::string> kokoro_voice_locale(std::string_view voice);
std::optional<std::string> mlx_voice_locale(std::string_view provider_id, std::string_view voice);

// Never fails: a missing row or folder gives no voices, an unreadable folder a warning.
std::vector<VoiceInfo> builtin_model_voices(const settings::AppSettings& settings);

}  // namespace wim_dax::tts
