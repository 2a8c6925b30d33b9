#include "http_api/mcp/json_rpc.h"

#include "history/json_fields.h"
#include "http_api/body_decoder.h"
#include "platform/json/json_text.h"

namespace wim_dax::http_api::mcp {

using history::JsonField;

std::expected<JsonRpcRequest, ApiResponse> decode_request(std::string_view content_type,
                                                          std::string_view body) {
    JsonRpcRequest request;
    const JsonField fields[] = {
        {"jsonrpc", false, history::into(request.jsonrpc, history::read_json_optional_string)},
        {"id", false,
         [&request](json::JsonSource& source) -> json::ReadResult<void> {
             auto value = json::read_json_value(source);
             if (!value) {
                 return std::unexpected(value.error());
             }
             if (value->is_null()) {
                 request.id.reset();
             } else {
                 request.id = std::move(*value);
             }
             return {};
         }},
        {"method", true, history::into(request.method, history::read_json_string)},
        {"params", false, history::into(request.params, json::read_json_value)},
    };
    if (auto decoded = decode_body(content_type, body, fields); !decoded) {
        return std::unexpected(decoded.error());
    }
    return request;
}

ApiResponse write_response(const std::optional<nlohmann::json>& id,
                           const std::optional<nlohmann::json>& result,
                           const std::optional<JsonRpcError>& error) {
    // Written by hand: the envelope keeps its member order, the result (a map) its sorted keys.
    std::string body = R"({"jsonrpc":"2.0")";
    if (id) {
        body += R"(,"id":)" + json::dump_json_text(*id);
    }
    if (result) {
        body += R"(,"result":)" + json::dump_json_text(*result);
    }
    if (error) {
        nlohmann::ordered_json object;
        object["code"] = error->code;
        object["message"] = error->message;
        body += R"(,"error":)" + json::dump_json_text(object);
    }
    body += "}";
    return json_response(std::move(body));
}

}  // namespace wim_dax::http_api::mcp
