#pragma once

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

// {"status":"ok","version":…}: answered without a token.
ApiResponse health_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
