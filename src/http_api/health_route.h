#pragma once

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

// {"status":"ok","version":…}, with "missing" listing the sentences of the services that did
// not start when there are any: answered without a token.
ApiResponse health_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
