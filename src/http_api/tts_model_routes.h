#pragma once

// POST /v1/models/tts/select, /v1/models/tts/download and /v1/models/downloads/cancel: the
// speech model chosen on the model platform, a speech pack or Hugging Face repository fetched,
// and a running artifact download asked to stop.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse tts_select_route(const ApiRequest& request);
ApiResponse tts_download_route(const ApiRequest& request);
// Answers as soon as the stop is asked for; the download ends at its next check.
ApiResponse artifact_download_cancel_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
