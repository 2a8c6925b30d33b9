#pragma once

// The MLX speech models: the row a request speaks with, its installed folder, and one chunk
// rendered by the bridge script in the mlx-audio environment.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_types.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::tts {

struct MlxSpeechPlan {
    std::string provider_id;
    std::string model_id;
    std::string label;
    std::filesystem::path interpreter;
    std::filesystem::path script;
    std::filesystem::path mlx_store_dir;
    std::filesystem::path model_dir;
    std::string lang_code;
    std::optional<std::filesystem::path> reference_audio;
    std::optional<std::string> reference_text;
    bool accepts_instructions = false;
};

// The active preset's model, else the selected model, else the provider's first row.
std::expected<const MlxTtsModel*, std::string> choose_mlx_model_row(
    const settings::AppSettings& settings);

// The first candidate folder holding "config.json" and a weight file at its top.
std::optional<std::filesystem::path> installed_mlx_models(const settings::AppSettings& settings,
                                                          const MlxTtsModel& row);

// The interpreter of the mlx-audio environment, made ready first.
using MlxEnvironment = std::function<std::expected<std::filesystem::path, std::string>()>;

std::expected<MlxSpeechPlan, std::string> prepare_mlx_speech(
    const settings::AppSettings& settings, const std::optional<std::string>& locale,
    const MlxEnvironment& environment);

// The bridge's arguments after the interpreter.
std::vector<std::string> mlx_speech_arguments(std::string_view text, const MlxSpeechPlan& plan,
                                              const std::optional<std::string>& voice_id,
                                              const std::optional<std::string>& default_voice_id,
                                              const settings::TtsVoiceTuningSettings& tuning,
                                              const std::filesystem::path& output);

inline constexpr std::chrono::seconds kMlxSpeechTimeLimit{300};

// A WAV in the temporary folder that the caller plays and deletes; a stop kills the script.
std::expected<std::filesystem::path, std::string> render_mlx_speech_wav(
    std::string_view text, const MlxSpeechPlan& plan, const std::optional<std::string>& voice_id,
    const std::optional<std::string>& default_voice_id,
    const settings::TtsVoiceTuningSettings& tuning, const std::atomic<bool>& stop,
    std::chrono::milliseconds time_limit = kMlxSpeechTimeLimit);

}  // namespace wim_dax::tts
