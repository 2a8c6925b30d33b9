#pragma once

// GET /v1/reader/documents: the documents of the Reader library, as a bare array.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse reader_document_list_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
