#pragma once

// An audio file on the user's disk transcribed, cleaned or enhanced by the jobs the
// file-transcription commands run; the routes only check that a path was given.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse audio_transcribe_file_route(const ApiRequest& request);
ApiResponse audio_clean_route(const ApiRequest& request);
ApiResponse audio_enhance_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
