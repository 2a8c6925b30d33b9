/*
 * Maps EngineType values to the strings used outside the program and turns a model record into
 * JSON. The functions are stateless lookups and conversions, so they need no order of calls.
 */
#include "models/model_info.h"

#include "bindings/json/json_writer.h"
#include "models/models_record_fields.h"

namespace wim_dax::models {

// Uses the enumerator's value as an index, so the name table must follow the enum's order:
// Moonshine has value 2 and reads names[2].
std::string_view engine_type_name(EngineType type) {
    return bindings::EnumNames<EngineType>::names[static_cast<std::size_t>(type)];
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
        // Both system engines share one provider, so the provider id alone can't tell them apart.
        case EngineType::AppleSpeech:
        case EngineType::AppleSpeechStreaming:
            return "stt_apple_speech";
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return "stt_whisper";
}

nlohmann::ordered_json serialize_model_info(const ModelInfo& model) {
    return *bindings::write_json_value(model);
}

}  // namespace wim_dax::models
