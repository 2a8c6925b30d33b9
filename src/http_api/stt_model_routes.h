#pragma once

// GET /v1/model-platform, POST /v1/models/stt/select and /v1/models/stt/download: the model
// platform's view of every model, and the recognition model that dictation uses chosen or
// fetched. Each answers only once the work has ended.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse model_platform_route(const ApiRequest& request);
ApiResponse stt_select_route(const ApiRequest& request);
ApiResponse stt_download_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
