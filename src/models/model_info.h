#pragma once

// The record of one recognition model as the model manager knows it, and its JSON form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::models {

enum class EngineType {
    Whisper,
    Parakeet,
    Moonshine,
    MoonshineStreaming,
    SenseVoice,
    GigaAM,
    MlxAudioStt,
    GemmaAudioStt,
    HiggsAudioStt,
    AppleSpeech,
    AppleSpeechStreaming,
};

enum class ModelStorageLocation { Local, External };

struct ModelInfo {
    std::string id;
    std::string name;
    std::string description;
    std::string filename;
    std::optional<std::string> url;
    std::optional<std::string> sha256;
    std::uint64_t size_mb = 0;
    bool is_downloaded = false;
    bool is_downloading = false;
    std::uint64_t partial_size = 0;
    bool is_directory = false;
    EngineType engine_type = EngineType::Whisper;
    float accuracy_score = 0.0f;
    float speed_score = 0.0f;
    bool supports_translation = false;
    bool is_recommended = false;
    std::vector<std::string> supported_languages;
    bool is_custom = false;
    std::optional<ModelStorageLocation> storage_location;

    bool operator==(const ModelInfo&) const = default;
};

// "Whisper" ... "AppleSpeechStreaming".
std::string_view engine_type_name(EngineType type);

// The system recogniser of the other platform.
inline bool is_system_engine(EngineType type) {
    return type == EngineType::AppleSpeech || type == EngineType::AppleSpeechStreaming;
}

// The families that run in a local recognition server: mlx-audio, Gemma and Higgs audio.
inline bool is_sidecar_engine(EngineType type) {
    return type == EngineType::MlxAudioStt || type == EngineType::GemmaAudioStt ||
           type == EngineType::HiggsAudioStt;
}
// The recognition provider that runs the engine family ("stt_whisper", ...).
std::string_view provider_id(EngineType type);

// The 19 keys in declaration order.
nlohmann::ordered_json serialize_model_info(const ModelInfo& model);

}  // namespace wim_dax::models
