#pragma once

// Read access to the history: a page of entries, the newest entry and the dictation figures.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

ApiResponse history_get_route(const ApiRequest& request);
ApiResponse history_post_route(const ApiRequest& request);
ApiResponse history_latest_route(const ApiRequest& request);
ApiResponse dictation_stats_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
