#pragma once

// The rules that turn the speech settings into the provider, model and engine of a request, and
// the small operations shared around them.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "settings/settings_types.h"
#include "tts/speak_request.h"

namespace wim_dax::tts {

enum class TtsEngineKind {
    System,
    SherpaOnnx,
    Sidecar,
    MlxNative,
    Qwen3Native,
    LfmAudioGguf,
    VibeVoice
};

// "system", "sherpa_onnx", ... as the engine is written in JSON.
std::string_view engine_json_name(TtsEngineKind engine);
// "System", "SherpaOnnx", ... as the log names it.
std::string_view engine_variant_name(TtsEngineKind engine);

// The request's own preset, its preset id, the active preset, else the first saved one.
std::optional<settings::TtsVoicePreset> resolve_request_preset(
    const settings::AppSettings& settings, const SpeakRequest& request);

// Fails only for a runtime endpoint that local privacy mode forbids.
std::expected<TtsEngineKind, std::string> resolve_tts_engine(const settings::AppSettings& settings);

bool is_runtime_hosted_provider(std::string_view provider_id);

std::string describe_speech_target(std::string_view provider_id,
                                   const std::optional<std::string>& model_id);

// The stored form of a tuning; non-finite numbers are null.
nlohmann::json tuning_to_json(const settings::TtsVoiceTuningSettings& tuning);

// The text before the first "_" or "-", ASCII letters lower-cased.
std::string locale_language_part(std::string_view locale);
// The language part, or "en" when there is none.
std::string primary_language_code(const std::optional<std::string>& locale);

}  // namespace wim_dax::tts
