#pragma once

// The audio devices and the three device choices, through the same operations the settings
// window's audio commands use.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse audio_devices_route(const ApiRequest& request);
ApiResponse audio_microphone_route(const ApiRequest& request);
ApiResponse audio_output_route(const ApiRequest& request);
ApiResponse audio_clamshell_microphone_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
