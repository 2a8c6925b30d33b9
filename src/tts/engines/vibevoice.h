#pragma once

// VibeVoice speaks through the bridge script of the speech runtime checkout, run with the
// checkout's interpreter once per chunk.

#include <atomic>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_types.h"
#include "tts/speech_resolution.h"
#include "tts/vibevoice_setup.h"

namespace wim_dax::tts {

// The bridge's arguments after the interpreter.
std::vector<std::string> vibevoice_arguments(std::string_view text, const VibeVoiceAssets& assets,
                                             const std::optional<std::string>& voice_id,
                                             const settings::TtsVoiceTuningSettings& tuning,
                                             const std::filesystem::path& output);

// A WAV in the temporary folder that the caller plays and deletes; a stop kills the bridge.
std::expected<std::filesystem::path, std::string> render_vibevoice(
    std::string_view text, const VibeVoiceAssets& assets,
    const std::optional<std::string>& voice_id, const settings::TtsVoiceTuningSettings& tuning,
    const std::atomic<bool>& stop);

}  // namespace wim_dax::tts
