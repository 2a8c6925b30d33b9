#pragma once

// POST /v1/speak reads a text aloud with the voice in force and answers once the speaking is
// over; POST /v1/tts/synthesize renders it to WAV files and answers their paths.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse speak_route(const ApiRequest& request);
ApiResponse synthesize_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
