#pragma once

// The settings record over the local API: read whole (GET /v1/settings, /v1/app/settings),
// patched in its plain fields (POST /v1/settings, /v1/settings/patch) and described key by key
// (GET /v1/settings/schema).

#include <string>
#include <string_view>
#include <vector>

#include "http_api/api_request.h"
#include "http_api/api_response.h"
#include "settings/settings_types.h"

namespace wim_dax::http_api {

// {"status", "updated_keys", "settings"}: the record in its text form, status 200.
ApiResponse settings_update_response(std::string_view status,
                                     const std::vector<std::string>& updated_keys,
                                     const settings::AppSettings& settings);

ApiResponse read_settings(const ApiRequest& request);
ApiResponse patch_settings(const ApiRequest& request);
ApiResponse settings_schema(const ApiRequest& request);

}  // namespace wim_dax::http_api
