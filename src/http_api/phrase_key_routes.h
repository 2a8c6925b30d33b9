#pragma once

// The phrase keys: the list, one created, replaced or removed, the switch, the order, and the
// whole list as JSON text out and in (GET /v1/phrase-keys and /export, POST /v1/phrase-keys and
// /{update,delete,enabled,reorder,import}). Each change runs under the settings lock and
// answers with the list read back after the write.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_api/api_request.h"
#include "http_api/api_response.h"
#include "settings/settings_records.h"

namespace wim_dax::http_api {

// {"status", "enabled", "snippets"}, keys in that order.
nlohmann::ordered_json phrase_keys_status_json(std::string_view status, bool enabled,
                                               const std::vector<settings::Snippet>& snippets);

// The list without `status`.
ApiResponse phrase_keys_list_route(const ApiRequest& request);
ApiResponse phrase_key_create_route(const ApiRequest& request);
ApiResponse phrase_key_update_route(const ApiRequest& request);
ApiResponse phrase_key_delete_route(const ApiRequest& request);
ApiResponse phrase_keys_enabled_route(const ApiRequest& request);
ApiResponse phrase_keys_reorder_route(const ApiRequest& request);
// {"json": <the export text>}.
ApiResponse phrase_keys_export_route(const ApiRequest& request);
// The status with `imported`, the count appended, after `status`.
ApiResponse phrase_keys_import_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
