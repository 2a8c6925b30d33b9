#pragma once

// Remote control of dictation: one shortcut press sent to the coordinator as a key would,
// the recording state and the cancel of whatever is under way.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

enum class DictationControlMode { Start, Stop, Toggle };

// Decodes the body, checks the token and the binding, and sends at most one press.
ApiResponse dictation_control(const ApiRequest& request, DictationControlMode mode);

ApiResponse dictation_start_route(const ApiRequest& request);
ApiResponse dictation_stop_route(const ApiRequest& request);
ApiResponse dictation_toggle_route(const ApiRequest& request);
ApiResponse dictation_status_route(const ApiRequest& request);
ApiResponse app_cancel_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
