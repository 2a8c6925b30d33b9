#pragma once

// GET /v1/tts/presets, POST /v1/tts/presets and POST /v1/tts/presets/active: the saved voice
// presets listed (after their repair), a new one created and made active, and one activated.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse voice_preset_list_route(const ApiRequest& request);
ApiResponse voice_preset_create_route(const ApiRequest& request);
ApiResponse voice_preset_activate_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
