#pragma once

// POST /v1/voice-changer/convert: a WAV file on this machine re-spoken in a voice profile's
// voice by the local speech runtime, as the voice changer page converts one.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse voice_changer_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
