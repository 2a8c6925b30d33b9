#pragma once

// POST /v1/settings/shortcut and /v1/settings/shortcut/reset: one binding's shortcut changed
// or put back to its default, answered with the binding response.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse shortcut_change_route(const ApiRequest& request);
ApiResponse shortcut_reset_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
