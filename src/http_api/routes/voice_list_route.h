#pragma once

// GET /v1/voices: the voices of the speech engine in force, for a caller to pick from.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse voice_list_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
