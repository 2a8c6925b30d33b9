#pragma once

// The creative audio models through the local interface: the catalogue, a download and a sound
// generation, each awaited to its end, by the operations the Story Studio's pages use.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse creative_audio_models(const ApiRequest& request);
ApiResponse creative_audio_download(const ApiRequest& request);
// The generated sound is filed in the story audio library; the answer is its entry.
ApiResponse creative_audio_generate(const ApiRequest& request);

}  // namespace wim_dax::http_api
