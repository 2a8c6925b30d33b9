#pragma once

// POST /v1/reader/export-audio: a document file read by the Reader, cut into reading units with
// a chapter per section, and exported as one WAV, MP3 or M4B file by the Reader's audiobook
// export.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse reader_export_audio(const ApiRequest& request);

}  // namespace wim_dax::http_api
