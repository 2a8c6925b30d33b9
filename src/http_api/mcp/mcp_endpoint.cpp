#include "http_api/mcp/mcp_endpoint.h"

#include <string>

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

std::expected<ToolCallParams, std::string> decode_tool_call(const nlohmann::json& params) {
    ToolCallParams call;
    const history::JsonField fields[] = {
        {"name", true, history::into(call.name, history::read_json_string)},
        {"arguments", false, history::into(call.arguments, json::read_json_value)},
    };
    json::JsonValueSource source(params);
    // Named members only: a positional array would bind whatever comes first to the tool's name.
    if (!params.is_object()) {
        return std::unexpected(source.invalid_type("struct ToolCallParams"));
    }
    if (auto read = history::read_json_object(source, fields); !read) {
        return std::unexpected(read.error());
    }
    return call;
}

nlohmann::json failed_tool_result(const std::string& text) {
    return {{"content", nlohmann::json::array({{{"type", "text"}, {"text", text}}})},
            {"isError", true}};
}

ApiResponse answer_request(const ApiRequest& request, const JsonRpcMessage& message) {
    const auto& id = message.id;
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
        auto call = decode_tool_call(message.params);
        if (!call) {
            return write_error(id, {.code = kInvalidParams,
                                    .message = "Invalid tool call params: " + call.error()});
        }
        auto outcome = call_tool(request.state, *call);
        // A failed tool is a tool result, not a protocol error.
        return write_result(id, outcome ? *outcome : failed_tool_result(outcome.error()));
    }
    return write_error(id, {.code = kMethodNotFound,
                            .message = "Unsupported MCP method '" + message.method + "'."});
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
    // A notification or a response is taken in and never answered: nothing runs for it, as
    // this server neither sends requests nor acts on the client's notifications.
    if (message->kind != JsonRpcMessage::Kind::Request) {
        return ApiResponse{.status = 202};
    }
    return answer_request(request, *message);
}

}  // namespace wim_dax::http_api::mcp
