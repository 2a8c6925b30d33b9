#pragma once

// The JSON-RPC 2.0 envelope of the MCP endpoint: one message per POST body (the transport of
// the announced protocol version has no batches), one reply per request, none for a
// notification or a response.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http_api/api_response.h"

namespace wim_dax::http_api::mcp {

struct JsonRpcMessage {
    enum class Kind { Request, Notification, Response };
    Kind kind = Kind::Request;
    nlohmann::json id;  // a string or an integer, as sent; null for a notification
    std::string method;
    nlohmann::json params;  // absent: null
};

struct JsonRpcError {
    std::int64_t code = 0;
    std::string message;
};

inline constexpr std::int64_t kParseError = -32700;
inline constexpr std::int64_t kInvalidRequest = -32600;
inline constexpr std::int64_t kMethodNotFound = -32601;
inline constexpr std::int64_t kInvalidParams = -32602;

// The body as one message. Refusals: 415 in plain text for a type that is not JSON; otherwise
// a JSON-RPC error with status 400, -32700 for text that is not JSON and -32600 for anything
// but one well-formed message (its id echoed when it has a valid one, else null).
std::expected<JsonRpcMessage, ApiResponse> decode_message(std::string_view content_type,
                                                          std::string_view body);

// {"jsonrpc":"2.0","id":…,"result":…} with status 200.
ApiResponse write_result(const nlohmann::json& id, const nlohmann::json& result);

// {"jsonrpc":"2.0","id":…,"error":{"code":…,"message":…}}.
ApiResponse write_error(const nlohmann::json& id, const JsonRpcError& error, int status = 200);

}  // namespace wim_dax::http_api::mcp
