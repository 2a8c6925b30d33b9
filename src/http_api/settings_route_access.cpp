/*
 * Finds the settings service in a request's route state and hands it on as the service itself, as
 * the text rules' access to it, or as a copy of the settings. The functions that can fail build on
 * one another, so a missing service gets the same 503 from each, while read_route_settings falls
 * back to defaults.
 */
#include "http_api/settings_route_access.h"

#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "settings/settings_service.h"
#include "settings/settings_types.h"

namespace wim_dax::http_api {

std::expected<std::shared_ptr<settings::SettingsService>, ApiResponse> route_settings_service(
    const ApiRequest& request) {
    auto settings = request.state.settings();
    if (!settings) {
        return std::unexpected(api_error(503, kNoSettings));
    }
    return settings;
}

std::expected<text_rules::ServiceSettingsAccess, ApiResponse> route_settings_access(
    const ApiRequest& request) {
    auto settings = route_settings_service(request);
    if (!settings) {
        return std::unexpected(std::move(settings.error()));
    }
    return text_rules::ServiceSettingsAccess(std::move(*settings));
}

settings::SettingsCopy read_route_settings(const ApiRequest& request) {
    const auto service = request.state.settings();
    return service ? settings::read_copy(*service) : settings::SettingsCopy();
}

std::expected<text_rules::ServiceSettingsAccess, ApiResponse> guarded_settings_access(
    const ApiRequest& request, std::span<const history::JsonField> fields) {
    // Body and token are settled first, so a request that fails there is answered with that error
    // even when the settings service is missing as well.
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return std::unexpected(allowed.error());
    }
    return route_settings_access(request);
}

}  // namespace wim_dax::http_api
