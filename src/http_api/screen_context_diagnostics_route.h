#pragma once

// GET /v1/screen-context/diagnostics: the capture manager's status and its newest capture.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse screen_context_diagnostics_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
