#pragma once

// The creative audio models through the local interface: the catalogue and a download awaited
// to its end, by the operations the Story Studio's model pages use.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse creative_audio_models(const ApiRequest& request);
ApiResponse creative_audio_download(const ApiRequest& request);

}  // namespace wim_dax::http_api
