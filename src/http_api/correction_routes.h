#pragma once

// The stored corrections: the list, a manual correction added, one change to a stored
// correction (POST /v1/dictionary/corrections/{disabled-apps,toggle,update,delete}), and the
// export and import of the whole list; each change answered with the whole list.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse corrections_list_route(const ApiRequest& request);
ApiResponse correction_create_route(const ApiRequest& request);
ApiResponse correction_disabled_apps_route(const ApiRequest& request);
ApiResponse correction_toggle_route(const ApiRequest& request);
ApiResponse correction_update_route(const ApiRequest& request);
ApiResponse correction_delete_route(const ApiRequest& request);
// {"json": export text}.
ApiResponse corrections_export_route(const ApiRequest& request);
// From the `json` text or the file at `path`, one of the two: {"status", "imported",
// "skipped", "corrections"}.
ApiResponse corrections_import_route(const ApiRequest& request);

// {"status": status, "corrections": [...]} with status 200.
ApiResponse corrections_status_response(std::string_view status, const std::string& corrections);

}  // namespace wim_dax::http_api
