#pragma once

// POST /v1/voice-clone/synthesize: a text rendered to WAV files in the voice of a stored voice
// profile, through a one-off preset that is never saved.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse voice_clone_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
