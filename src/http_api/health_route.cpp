#include "http_api/health_route.h"

#include <optional>
#include <string>

#include "core/version.h"
#include "http_api/missing_services.h"
#include "http_api/route_state.h"
#include "models/transcription_control.h"
#include "platform/json/json_object_writer.h"
#include "settings/field/selected_model.h"

// This route is written without the JSON library and the settings record, so that it compiles
// little more than the standard headers it uses.
namespace wim_dax::http_api {

namespace {

// The selected model, when it failed to load or to run: the program is up, but cannot listen.
std::optional<json::JsonObjectWriter> selected_model_failure(const ApiRequest& request) {
    const auto settings = request.state.settings();
    const auto transcription = request.state.managers().transcription.lock();
    if (!settings || !transcription) {
        return std::nullopt;
    }
    const std::string selected = settings::field::selected_model(*settings);
    const auto failure = transcription->load_failure(selected);
    if (!failure) {
        return std::nullopt;
    }
    return json::JsonObjectWriter().text("model_id", selected).text("error", *failure);
}

}  // namespace

ApiResponse health_route(const ApiRequest& request) {
    json::JsonObjectWriter body;
    body.text("status", "ok").text("version", core::kVersion);
    const auto services = request.state.managers().missing.lock();
    if (auto missing = services ? services->missing() : std::vector<std::string>();
        !missing.empty()) {
        body.texts("missing", missing);
    }
    if (const auto failure = selected_model_failure(request)) {
        body.object("model_failure", *failure);
    }
    return json_response(body.str());
}

}  // namespace wim_dax::http_api
