#pragma once

// The check every guarded route makes first: the caller must present the local API token.

#include <expected>

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

inline constexpr std::string_view kTokenHeader = "x-wim-dax-api-token";

// Accepts the token in `x-wim-dax-api-token` or as "Authorization: bearer <token>"; anything
// else is the 401 refusal, which the route returns unchanged.
std::expected<void, ApiResponse> check_token(const ApiRequest& request);

}  // namespace wim_dax::http_api
