#pragma once

// POST /mcp: the Origin check, the token guard, the JSON-RPC envelope and the method dispatch.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api::mcp {

inline constexpr std::string_view kProtocolVersion = "2025-06-18";

ApiResponse handle_request(const ApiRequest& request);

}  // namespace wim_dax::http_api::mcp
