#pragma once

// POST /v1/reader/transform: a document's text rewritten by the Reader's transform command.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse reader_transform(const ApiRequest& request);

}  // namespace wim_dax::http_api
