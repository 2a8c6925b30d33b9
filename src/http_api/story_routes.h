#pragma once

// The Story Studio routes: a story rendered while the client waits or through the render queue,
// the queue's jobs, and the library of rendered stories and generated sounds.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse story_render_sync(const ApiRequest& request);
ApiResponse story_render(const ApiRequest& request);
ApiResponse story_jobs(const ApiRequest& request);
ApiResponse story_audio(const ApiRequest& request);

}  // namespace wim_dax::http_api
