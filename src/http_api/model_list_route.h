#pragma once

// GET /v1/models: the recognition models that can be used now, and the one that is loaded.

#include <string>
#include <vector>

#include "http_api/api_request.h"
#include "http_api/api_response.h"
#include "models/model_info.h"

namespace wim_dax::http_api {

// The ids of the usable models in table order: a system-speech model when the system
// recogniser can run (downloaded or not), any other once downloaded, and a model of a separate
// speech runtime that has no download of its own; never one whose engine cannot run here.
std::vector<std::string> usable_model_ids(const std::vector<models::ModelInfo>& models,
                                          bool apple_available);

// {"current", "available"}; current is null while nothing is loaded.
ApiResponse model_list_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
