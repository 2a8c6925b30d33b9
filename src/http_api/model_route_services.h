#pragma once

// The model operations' shared objects as the route state holds them, kept alive for one
// request, and the refusals of a manager that is not registered.

#include <expected>
#include <initializer_list>
#include <memory>

#include "http_api/api_request.h"
#include "http_api/api_response.h"
#include "models/model_services.h"

namespace wim_dax::http_api {

struct ModelRouteServices {
    std::shared_ptr<settings::SettingsService> settings;
    std::shared_ptr<platform::EventSink> events;
    models::ModelServices services;  // its settings and events are the two above
};

enum class ModelManagerNeed { Models, Transcription, Speech };

// The settings, the events and whichever managers are registered now. 503 without the settings
// or the events, and for the first of `needs` that is not registered: "ModelManager not
// ready.", "TranscriptionManager not ready." or "TTS manager is unavailable.".
std::expected<ModelRouteServices, ApiResponse> model_route_services(
    const ApiRequest& request, std::initializer_list<ModelManagerNeed> needs);

}  // namespace wim_dax::http_api
