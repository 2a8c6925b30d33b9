#include "models/model_info.h"

#include <cmath>
#include <cstdlib>

#include "platform/json/shortest_float.h"

namespace wim_dax::models {

std::string_view engine_type_name(EngineType type) {
    switch (type) {
        case EngineType::Whisper:
            return "Whisper";
        case EngineType::Parakeet:
            return "Parakeet";
        case EngineType::Moonshine:
            return "Moonshine";
        case EngineType::MoonshineStreaming:
            return "MoonshineStreaming";
        case EngineType::SenseVoice:
            return "SenseVoice";
        case EngineType::GigaAM:
            return "GigaAM";
        case EngineType::MlxAudioStt:
            return "MlxAudioStt";
        case EngineType::GemmaAudioStt:
            return "GemmaAudioStt";
        case EngineType::HiggsAudioStt:
            return "HiggsAudioStt";
        case EngineType::AppleSpeech:
            return "AppleSpeech";
        case EngineType::AppleSpeechStreaming:
            return "AppleSpeechStreaming";
    }
    return "Whisper";
}

std::string_view provider_id(EngineType type) {
    switch (type) {
        case EngineType::Whisper:
            return "stt_whisper";
        case EngineType::Parakeet:
            return "stt_parakeet";
        case EngineType::Moonshine:
            return "stt_moonshine";
        case EngineType::MoonshineStreaming:
            return "stt_moonshine_streaming";
        case EngineType::SenseVoice:
            return "stt_sensevoice";
        case EngineType::GigaAM:
            return "stt_gigaam";
        case EngineType::MlxAudioStt:
            return "stt_mlx_audio";
        case EngineType::GemmaAudioStt:
            return "stt_gemma_audio";
        case EngineType::HiggsAudioStt:
            return "stt_higgs_audio";
        case EngineType::AppleSpeech:
        case EngineType::AppleSpeechStreaming:
            return "stt_apple_speech";
    }
    return "stt_whisper";
}

std::string_view storage_location_name(ModelStorageLocation location) {
    return location == ModelStorageLocation::Local ? "local" : "external";
}

void serialize_storage_location_field(nlohmann::ordered_json& object,
                                      ModelStorageLocation location) {
    object["storage_location"] = storage_location_name(location);
}

void serialize_optional_storage_location_field(nlohmann::ordered_json& object,
                                               std::optional<ModelStorageLocation> location) {
    if (location) {
        serialize_storage_location_field(object, *location);
        return;
    }
    object["storage_location"] = nullptr;
}

double json_score(float value) {
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return std::strtod(json::format_shortest(value).c_str(), nullptr);
}

nlohmann::ordered_json serialize_model_info(const ModelInfo& model) {
    nlohmann::ordered_json object;
    object["id"] = model.id;
    object["name"] = model.name;
    object["description"] = model.description;
    object["filename"] = model.filename;
    object["url"] = model.url ? nlohmann::ordered_json(*model.url) : nullptr;
    object["sha256"] = model.sha256 ? nlohmann::ordered_json(*model.sha256) : nullptr;
    object["size_mb"] = model.size_mb;
    object["is_downloaded"] = model.is_downloaded;
    object["is_downloading"] = model.is_downloading;
    object["partial_size"] = model.partial_size;
    object["is_directory"] = model.is_directory;
    object["engine_type"] = engine_type_name(model.engine_type);
    object["accuracy_score"] = json_score(model.accuracy_score);
    object["speed_score"] = json_score(model.speed_score);
    object["supports_translation"] = model.supports_translation;
    object["is_recommended"] = model.is_recommended;
    object["supported_languages"] = model.supported_languages;
    object["is_custom"] = model.is_custom;
    serialize_optional_storage_location_field(object, model.storage_location);
    return object;
}

}  // namespace wim_dax::models
