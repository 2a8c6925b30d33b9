#pragma once

// GET /v1/tts/profiles and /v1/voice-clone/profiles: the stored voice profiles, by label.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse voice_profile_list_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
