/*
 * Answers which recognition models a caller can pick and which one is current. The route checks
 * the token, then the two managers, and passes the model table through one filter that needs no
 * request. The current model is reported as the transcription manager gives it, without going
 * through that filter.
 */
#include "http_api/model_list_route.h"

#include <nlohmann/json.hpp>

#include "http_api/route_state.h"
#include "http_api/token_guard.h"
#include "models/engine_support.h"
#include "models/model_manager.h"
#include "models/model_services.h"
#include "models/transcription_control.h"
#include "platform/native_bridge/apple_speech_bridge.h"

namespace wim_dax::http_api {
namespace {

using models::EngineType;

bool is_system_speech(EngineType type) {
    return type == EngineType::AppleSpeech || type == EngineType::AppleSpeechStreaming;
}

bool runs_in_separate_runtime(EngineType type) {
    return type == EngineType::MlxAudioStt || type == EngineType::GemmaAudioStt ||
           type == EngineType::HiggsAudioStt;
}

// The engine check comes first, so a downloaded model is still left out when its engine cannot run
// here. A GemmaAudioStt model without a url counts as usable at once; the same model with a url
// has to be downloaded first.
bool usable(const models::ModelInfo& model, bool apple_available) {
    if (models::stt_model_unavailable_reason(model, apple_available)) {
        return false;
    }
    if (is_system_speech(model.engine_type)) {
        return true;
    }
    return model.is_downloaded || (runs_in_separate_runtime(model.engine_type) && !model.url);
}

}  // namespace

std::vector<std::string> usable_model_ids(const std::vector<models::ModelInfo>& models,
                                          bool apple_available) {
    std::vector<std::string> ids;
    for (const auto& model : models) {
        if (usable(model, apple_available)) {
            ids.push_back(model.id);
        }
    }
    return ids;
}

ApiResponse model_list_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto transcription = request.state.managers().transcription.lock();
    if (!transcription) {
        return api_error(503, "TranscriptionManager not ready");
    }
    const auto models = request.state.managers().models.lock();
    if (!models) {
        return api_error(503, "ModelManager not ready");
    }
    // Only the value 1 from the system check counts as available; any other result hides nothing
    // but what the filter ties to it.
    const auto available =
        usable_model_ids(models->get_available_models(), is_apple_speech_analyzer_available() == 1);
    const auto current = transcription->get_current_model();
    // An ordered object keeps "current" before "available" in the text, and an empty optional
    // becomes JSON null.
    const nlohmann::ordered_json answer = {
        {"current", current ? nlohmann::ordered_json(*current) : nlohmann::ordered_json()},
        {"available", available}};
    return json_response(answer.dump());
}

}  // namespace wim_dax::http_api
