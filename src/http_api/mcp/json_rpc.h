#pragma once

// The JSON-RPC 2.0 envelope of the MCP endpoint: one message per POST body, one reply per
// message.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "http_api/api_response.h"

namespace wim_dax::http_api::mcp {

struct JsonRpcRequest {
    std::optional<std::string> jsonrpc;  // absent counts as "2.0"
    std::optional<nlohmann::json> id;    // absent or null: none
    std::string method;
    nlohmann::json params;  // absent: null
};

struct JsonRpcError {
    std::int64_t code = 0;
    std::string message;
};

// The body as a request; refusals are the body decoder's plain-text answers.
std::expected<JsonRpcRequest, ApiResponse> decode_request(std::string_view content_type,
                                                          std::string_view body);

// The 200 reply: "jsonrpc", then "id" when there is one, then the result or the error.
ApiResponse write_response(const std::optional<nlohmann::json>& id,
                           const std::optional<nlohmann::json>& result,
                           const std::optional<JsonRpcError>& error);

}  // namespace wim_dax::http_api::mcp
