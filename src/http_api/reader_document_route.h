#pragma once

// POST /v1/reader/document: a document file opened the way the Reader opens it, answered whole.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse reader_document(const ApiRequest& request);

}  // namespace wim_dax::http_api
