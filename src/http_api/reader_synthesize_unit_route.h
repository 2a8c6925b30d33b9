#pragma once

// POST /v1/reader/synthesize-unit: one reading unit spoken into its document's audio cache by
// the Reader's own unit synthesis.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse reader_synthesize_unit(const ApiRequest& request);

}  // namespace wim_dax::http_api
