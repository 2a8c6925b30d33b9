#pragma once

// The settings as the routes that read or change them reach them: the text rules' view of the
// settings service of the route state.

#include <expected>
#include <memory>
#include <span>

#include "history/json_fields.h"
#include "http_api/api_request.h"
#include "http_api/api_response.h"
#include "settings/settings_copy.h"
#include "text_rules/service_settings_access.h"

namespace wim_dax::http_api {

// 503 "The settings are unavailable." without a settings service.
std::expected<std::shared_ptr<settings::SettingsService>, ApiResponse> route_settings_service(
    const ApiRequest& request);
std::expected<text_rules::ServiceSettingsAccess, ApiResponse> route_settings_access(
    const ApiRequest& request);

// The settings as stored now; every default without a settings service.
settings::SettingsCopy read_route_settings(const ApiRequest& request);

// The body decoded, then the token, then the settings.
std::expected<text_rules::ServiceSettingsAccess, ApiResponse> guarded_settings_access(
    const ApiRequest& request, std::span<const history::JsonField> fields);

}  // namespace wim_dax::http_api
