/*
 * Serves three model routes in the same way: admit the request, borrow the model services, make
 * one call into the model layer and turn its outcome into a reply. The two POST handlers have
 * their JSON fields read into locals by read_guarded_body. A refusal from a step is returned as it
 * came, so the model layer is reached only when the earlier steps have passed.
 */
#include "http_api/stt_model_routes.h"

#include <optional>
#include <string>

#include "http_api/failure_status.h"
#include "http_api/guarded_body.h"
#include "http_api/model_route_services.h"
#include "http_api/token_guard.h"
#include "models/model_manager.h"
#include "models/model_platform_overview.h"
#include "models/stt_selection.h"
#include "platform/json/json_text.h"
#include "platform/text/trim.h"

namespace wim_dax::http_api {
namespace {

using enum ModelManagerNeed;

// The status of a failure is picked by its text through kSttModelMistakes, so rewording a
// model-layer message can change the status a client gets.
ApiResponse ok_or_failure(const std::expected<void, std::string>& outcome) {
    return outcome ? status_ok_response() : failure_response(outcome.error(), kSttModelMistakes);
}

}  // namespace

ApiResponse model_platform_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto held = model_route_services(request, {Models, Speech});
    if (!held) {
        return held.error();
    }
    const auto overview = models::model_platform_overview_thread(held->services);
    if (!overview) {
        return api_error(500, overview.error());
    }
    // Names and descriptions come from downloaded catalogues: broken UTF-8 must not throw.
    return json_response(json::dump_json_text(models::to_json(*overview)));
}

// Without a provider only a model that is ready is selected; naming one lets the model be
// downloaded first.
ApiResponse stt_select_route(const ApiRequest& request) {
    std::optional<std::string> provider_id;
    std::string model_id;
    const history::JsonField fields[] = {
        {"provider_id", false, history::into(provider_id, history::read_json_optional_string)},
        {"model_id", true, history::into(model_id, history::read_json_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const auto held = model_route_services(request, {Models, Transcription});
    if (!held) {
        return held.error();
    }
    // This view points into provider_id, which must stay unchanged until the call below returns. A
    // provider of "  " trims to empty and takes the same path as an absent one; model_id is passed
    // on untrimmed.
    const std::string_view provider = provider_id ? text::trim(*provider_id) : std::string_view();
    if (provider.empty()) {
        return ok_or_failure(models::select_stt_model(held->services, model_id));
    }
    return ok_or_failure(models::download_and_select_stt_model(held->services, provider, model_id));
}

ApiResponse stt_download_route(const ApiRequest& request) {
    std::string model_id;
    const history::JsonField fields[] = {
        {"model_id", true, history::into(model_id, history::read_json_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    // Only the model manager is asked for, since nothing is selected here.
    const auto held = model_route_services(request, {Models});
    if (!held) {
        return held.error();
    }
    return ok_or_failure(held->services.models->download_model(model_id));
}

}  // namespace wim_dax::http_api
