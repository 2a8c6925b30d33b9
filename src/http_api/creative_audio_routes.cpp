#include "http_api/creative_audio_routes.h"

#include <string>

#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "http_api/token_guard.h"
#include "models/sidecar/hugging_face_token.h"
#include "platform/json/json_text.h"
#include "story_studio/creative_audio/creative_audio_catalog.h"
#include "story_studio/creative_audio/creative_audio_model_download.h"

namespace wim_dax::http_api {
namespace {

namespace creative = story_studio::creative_audio;

constexpr std::string_view kNoEvents = "The application's events are unavailable.";

}  // namespace

ApiResponse creative_audio_models(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto settings = request.state.settings();
    if (!settings) {
        return api_error(503, kNoSettings);
    }
    const auto catalog = creative::build_creative_audio_model_catalog(settings->get_settings());
    if (!catalog) {
        return api_error(500, catalog.error());
    }
    return json_response(json::dump_json_text(creative::to_json(*catalog)));
}

ApiResponse creative_audio_download(const ApiRequest& request) {
    std::string model_id;
    const history::JsonField fields[] = {
        {"model_id", true, history::into(model_id, history::read_json_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const auto settings = request.state.settings();
    if (!settings) {
        return api_error(503, kNoSettings);
    }
    const auto events = request.state.managers().events.lock();
    if (!events) {
        return api_error(503, kNoEvents);
    }
    const std::weak_ptr<secrets::SecretStore> secrets = request.state.managers().secrets;
    const creative::CreativeAudioServices services{
        .settings = *settings,
        .events = *events,
        .hugging_face_token = [secrets]() -> std::optional<std::string> {
            const auto store = secrets.lock();
            const auto found = models::sidecar::resolve_hugging_face_token(store.get());
            return found ? std::optional(found->token) : std::nullopt;
        }};
    const auto model = creative::run_creative_audio_model_download(services, model_id);
    if (!model) {
        return api_error(500, model.error());
    }
    return json_response(json::dump_json_text(creative::to_json(*model)));
}

}  // namespace wim_dax::http_api
