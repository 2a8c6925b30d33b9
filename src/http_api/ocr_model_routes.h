#pragma once

// GET /v1/ocr/models and /v1/ocr/downloads, POST /v1/ocr/download, /prepare and /select: the
// text-recognition models of screen context, through the operations the model pages use. A
// download or a preparation answers only once it has ended.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse ocr_models_route(const ApiRequest& request);
ApiResponse ocr_download_route(const ApiRequest& request);
ApiResponse ocr_prepare_route(const ApiRequest& request);
ApiResponse ocr_select_route(const ApiRequest& request);
ApiResponse ocr_downloads_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
