#pragma once

// POST /v1/reader/document: a document file opened the way the Reader opens it, answered whole.

#include "http_api/api_request.h"
#include "http_api/api_response.h"
#include "platform/file_access/caller_files.h"

namespace wim_dax::http_api {

// A document the Reader opens, as a caller of the interface may name it.
const file_access::InputFileKind& reader_document_file();

ApiResponse reader_document(const ApiRequest& request);

}  // namespace wim_dax::http_api
