#include "http_api/health_route.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/version.h"
#include "http_api/missing_services.h"
#include "http_api/route_state.h"
#include "models/transcription_control.h"
#include "platform/json/json_text.h"
#include "settings/app_settings.h"
#include "settings/settings_service.h"

namespace wim_dax::http_api {

namespace {

// The selected model, when it failed to load or to run: the program is up, but cannot listen.
std::optional<nlohmann::ordered_json> selected_model_failure(const ApiRequest& request) {
    const auto settings = request.state.settings();
    const auto transcription = request.state.managers().transcription.lock();
    if (!settings || !transcription) {
        return std::nullopt;
    }
    const std::string selected = settings->get_settings().selected_model;
    auto failure = transcription->load_failure(selected);
    if (!failure) {
        return std::nullopt;
    }
    return nlohmann::ordered_json{{"model_id", selected}, {"error", std::move(*failure)}};
}

}  // namespace

ApiResponse health_route(const ApiRequest& request) {
    nlohmann::ordered_json body{{"status", "ok"}, {"version", core::kVersion}};
    const auto services = request.state.managers().missing.lock();
    if (auto missing = services ? services->missing() : std::vector<std::string>();
        !missing.empty()) {
        body["missing"] = std::move(missing);
    }
    if (auto failure = selected_model_failure(request)) {
        body["model_failure"] = std::move(*failure);
    }
    return json_response(json::dump_json_text(body));
}

}  // namespace wim_dax::http_api
