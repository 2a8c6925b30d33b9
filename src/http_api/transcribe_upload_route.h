#pragma once

// POST /v1/transcribe: a WAV recording uploaded as the multipart part "file", transcribed at
// 16 kHz mono by the manager that file transcription uses.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse transcribe_upload(const ApiRequest& request);

}  // namespace wim_dax::http_api
