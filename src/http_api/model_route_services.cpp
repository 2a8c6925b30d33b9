/*
 * Turns the weak references of the route state into owning ones for a single request and bundles
 * them for the model operations. Settings and events are required of every caller, and the
 * managers only as far as the caller lists them. The bundle carries both owners and raw pointers
 * to them, so it has to be kept whole while the operations run.
 */
#include "http_api/model_route_services.h"

#include "http_api/route_state.h"
#include "http_api/speech_synthesis.h"
#include "models/model_services.h"
#include "models/transcription_control.h"
#include "platform/bridge/event_sink.h"
#include "platform/secrets/secret_store.h"
#include "settings/settings_service.h"
#include "settings/settings_types.h"

namespace wim_dax::http_api {
namespace {

std::expected<void, ApiResponse> require_managers(const models::ModelServices& services,
                                                  std::initializer_list<ModelManagerNeed> needs) {
    // The order of the needs decides the answer: with both missing, {Transcription, Models}
    // reports the TranscriptionManager. An empty list passes.
    for (const ModelManagerNeed need : needs) {
        if (need == ModelManagerNeed::Models && !services.models) {
            return std::unexpected(api_error(503, "ModelManager not ready."));
        }
        if (need == ModelManagerNeed::Transcription && !services.transcription) {
            return std::unexpected(api_error(503, "TranscriptionManager not ready."));
        }
        if (need == ModelManagerNeed::Speech && !services.tts) {
            return std::unexpected(api_error(503, kNoSpeechManager));
        }
    }
    return {};
}

}  // namespace

std::expected<ModelRouteServices, ApiResponse> model_route_services(
    const ApiRequest& request, std::initializer_list<ModelManagerNeed> needs) {
    const RouteManagers& managers = request.state.managers();
    ModelRouteServices held{.settings = request.state.settings(), .events = managers.events.lock()};
    if (!held.settings) {
        return std::unexpected(api_error(503, kNoSettings));
    }
    if (!held.events) {
        return std::unexpected(api_error(503, "The application's events are unavailable."));
    }
    // The raw pointers stay valid when the result is moved out, since moving a shared_ptr leaves
    // its object in place. A manager outside the needs may be null here, and so may the secrets.
    held.services = {.settings = held.settings.get(),
                     .events = held.events.get(),
                     .models = managers.models.lock(),
                     .transcription = managers.transcription.lock(),
                     .tts = managers.speech_models.lock(),
                     .secrets = managers.secrets.lock()};
    if (auto ready = require_managers(held.services, needs); !ready) {
        return std::unexpected(ready.error());
    }
    return held;
}

}  // namespace wim_dax::http_api
