#include "http_api/mcp/mcp_endpoint.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/version.h"
#include "history/json_fields.h"
#include "http_api/api_request.h"
#include "http_api/mcp/json_rpc.h"
#include "http_api/mcp/mcp_tools.h"
#include "http_api/token_guard.h"
#include "platform/json/json_text.h"
#include "platform/json/json_value_source.h"

namespace wim_dax::http_api::mcp {
namespace {

nlohmann::json initialize_result() {
    return {{"protocolVersion", kProtocolVersion},
            {"capabilities", {{"tools", nlohmann::json::object()}}},
            {"serverInfo", {{"name", "wim-dax"}, {"version", core::kVersion}}}};
}

// Named arguments or none: given by position, they would bind to whichever field a tool
// reads first.
json::ReadResult<void> check_named_arguments(json::JsonSource& source) {
    const auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind != json::JsonSource::Kind::Object && *kind != json::JsonSource::Kind::Null) {
        return std::unexpected(source.invalid_type("the tool's arguments by name"));
    }
    return source.skip_value();
}

// The arguments are moved out of `params`, not copied: they may be most of the body.
std::expected<ToolCallParams, std::string> decode_tool_call(nlohmann::json params) {
    ToolCallParams call;
    const history::JsonField fields[] = {
        {"name", true, history::into(call.name, history::read_json_string)},
        {"arguments", false, check_named_arguments},
    };
    json::JsonValueSource source(params);
    // Named members only: a positional array would bind whatever comes first to the tool's name.
    if (!params.is_object()) {
        return std::unexpected(source.invalid_type("struct ToolCallParams"));
    }
    if (auto read = history::read_json_object(source, fields); !read) {
        return std::unexpected(read.error());
    }
    if (const auto arguments = params.find("arguments"); arguments != params.end()) {
        call.arguments = std::move(*arguments);
    }
    return call;
}

nlohmann::json failed_tool_result(const std::string& text) {
    return {{"content", nlohmann::json::array({{{"type", "text"}, {"text", text}}})},
            {"isError", true}};
}

// JSON-RPC gives params by name or by position; these methods read none, so only an object
// (or none at all) is params of theirs.
bool takes_params_as_given(const JsonRpcMessage& message) {
    return message.params.is_null() || message.params.is_object();
}

ApiResponse answer_request(const ApiRequest& request, JsonRpcMessage& message) {
    const auto& id = message.id;
    if ((message.method == "initialize" || message.method == "ping" ||
         message.method == "tools/list") &&
        !takes_params_as_given(message)) {
        return write_error(id, {.code = kInvalidParams,
                                .message = "Invalid params: '" + message.method +
                                           "' takes its params as an object."});
    }
    if (message.method == "initialize") {
        return write_result(id, initialize_result());
    }
    if (message.method == "ping") {
        return write_result(id, nlohmann::json::object());
    }
    if (message.method == "tools/list") {
        return write_result(id, nlohmann::json{{"tools", tools_list()}});
    }
    if (message.method == "tools/call") {
        auto call = decode_tool_call(std::move(message.params));
        if (!call) {
            return write_error(id, {.code = kInvalidParams,
                                    .message = "Invalid tool call params: " + call.error()});
        }
        if (const auto unknown = unknown_tool_argument(*call)) {
            return write_error(
                id, {.code = kInvalidParams, .message = "Invalid tool call params: " + *unknown});
        }
        auto outcome = call_tool(request.state, std::move(*call));
        // A failed tool is a tool result, not a protocol error.
        return write_result(id, outcome ? *outcome : failed_tool_result(outcome.error()));
    }
    return write_error(id, {.code = kMethodNotFound,
                            .message = "Unsupported MCP method '" + message.method + "'."});
}

// The versions whose messages this endpoint reads and answers alike; a client that names none
// is taken to speak the oldest that has the header.
constexpr std::string_view kKnownProtocolVersions[] = {"2024-11-05", "2025-03-26",
                                                       kProtocolVersion};

std::optional<ApiResponse> refuse_protocol_version(const ApiRequest& request) {
    for (const std::string_view version :
         request.headers.values(std::string(kProtocolVersionHeader))) {
        if (std::ranges::find(kKnownProtocolVersions, version) ==
            std::end(kKnownProtocolVersions)) {
            return api_error(400, fmt::format("The {} header names a protocol version this "
                                              "server does not speak; it speaks {}.",
                                              kProtocolVersionHeader, kProtocolVersion));
        }
    }
    return std::nullopt;
}

}  // namespace

ApiResponse handle_request(const ApiRequest& request) {
    auto message = decode_message(header_value(request.headers, "Content-Type"), request.body);
    if (!message) {
        return message.error();
    }
    // Its own text, before the token: a page of another site learns nothing of the guard.
    if (!origins_are_loopback(request.headers)) {
        return api_error(403, "MCP requests with a non-loopback Origin are not allowed.");
    }
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    if (auto refusal = refuse_protocol_version(request)) {
        return *refusal;
    }
    // A notification or a response is taken in and never answered: nothing runs for it, as
    // this server neither sends requests nor acts on the client's notifications.
    if (message->kind != JsonRpcMessage::Kind::Request) {
        return ApiResponse{.status = 202};
    }
    return answer_request(request, *message);
}

}  // namespace wim_dax::http_api::mcp
