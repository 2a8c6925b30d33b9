/*
 * Turns a POST body into one classified JSON-RPC message and writes the replies. decode_message
 * reads the body twice: once into a whole value, which settles the syntax and the outer type, and
 * once through a field table that fills an Envelope. classify then derives the kind from which
 * members came and moves the params out of the first parse. Refusals on the way are finished
 * ApiResponses, so a caller can return them unchanged.
 */
#include "http_api/mcp/json_rpc.h"

#include <optional>

#include "history/json_fields.h"
#include "http_api/body_decoder.h"
#include "platform/json/json_text.h"

namespace wim_dax::http_api::mcp {
namespace {

using history::JsonField;

// The members of any message; which of them came decides its kind. The params, the result
// and the error are only noted here and taken from the parsed body afterwards: the params may
// be most of a large body.
struct Envelope {
    std::optional<std::string> jsonrpc;
    std::optional<nlohmann::json> id;
    std::optional<std::string> method;
    bool params = false;
    bool result = false;
    bool error = false;
};

// The returned reader holds a reference to the flag, so the Envelope must outlive the field table.
// The value is still skipped, to bring the source to the next member.
std::function<json::ReadResult<void>(json::JsonSource&)> noted(bool& member) {
    return [&member](json::JsonSource& source) {
        member = true;
        return json::skip_json_value(source);
    };
}

// An id of null fills the optional with a JSON null, so classify refuses it as a bad id instead of
// taking the message for a notification.
std::function<json::ReadResult<void>(json::JsonSource&)> any_value(
    std::optional<nlohmann::json>& member) {
    return [&member](json::JsonSource& source) -> json::ReadResult<void> {
        auto value = json::read_json_value(source);
        if (!value) {
            return std::unexpected(value.error());
        }
        member = std::move(*value);
        return {};
    };
}

std::unexpected<ApiResponse> invalid(const nlohmann::json& id, const std::string& detail) {
    return std::unexpected(
        write_error(id, {.code = kInvalidRequest, .message = "Invalid Request: " + detail}, 400));
}

// What counts is how the number parsed: 7 passes, while 7.5 and 7.0 are floating point and fail.
bool is_valid_id(const nlohmann::json& id) {
    return id.is_string() || id.is_number_integer();
}

std::expected<JsonRpcMessage, ApiResponse> classify(Envelope envelope, nlohmann::json& parsed) {
    const nlohmann::json id =
        envelope.id && is_valid_id(*envelope.id) ? *envelope.id : nlohmann::json();
    // An absent version fails here too, as an empty optional is unequal to any string.
    if (envelope.jsonrpc != "2.0") {
        return std::unexpected(write_error(
            id, {.code = kInvalidRequest, .message = "JSON-RPC version must be 2.0"}, 400));
    }
    if (envelope.id && !is_valid_id(*envelope.id)) {
        return invalid(nullptr, "the id must be a string or an integer.");
    }
    // The method is tested first, so a message with both a method and a result still counts as a
    // request or a notification.
    if (envelope.method) {
        JsonRpcMessage message{.kind = envelope.id ? JsonRpcMessage::Kind::Request
                                                   : JsonRpcMessage::Kind::Notification,
                               .id = id,
                               .method = std::move(*envelope.method)};
        if (envelope.params) {
            message.params = std::move(parsed["params"]);
        }
        return message;
    }
    // Flags that differ mean exactly one of result and error came; both or neither falls through
    // to the refusal.
    if (envelope.id && envelope.result != envelope.error) {
        return JsonRpcMessage{.kind = JsonRpcMessage::Kind::Response, .id = id};
    }
    return invalid(id, "a message needs a method, or an id with a result or an error.");
}

}  // namespace

std::expected<JsonRpcMessage, ApiResponse> decode_message(std::string_view content_type,
                                                          std::string_view body) {
    if (!is_json_content_type(content_type)) {
        return std::unexpected(not_json_response());
    }
    auto parsed = json::parse_json_text(body);
    if (!parsed) {
        return std::unexpected(write_error(
            nullptr, {.code = kParseError, .message = "Parse error: " + parsed.error()}, 400));
    }
    if (parsed->is_array()) {
        return invalid(nullptr, "batches are not supported; send one message per request.");
    }
    if (!parsed->is_object()) {
        return invalid(nullptr, "a message is a JSON object.");
    }
    Envelope envelope;
    // No member is required at this stage: an absent one is left to classify, which can echo a
    // valid id in its refusal.
    const JsonField fields[] = {
        {"jsonrpc", false, history::into(envelope.jsonrpc, history::read_json_optional_string)},
        {"id", false, any_value(envelope.id)},
        {"method", false, history::into(envelope.method, history::read_json_optional_string)},
        {"params", false, noted(envelope.params)},
        {"result", false, noted(envelope.result)},
        {"error", false, noted(envelope.error)},
    };
    auto read = history::read_json_text(body, [&fields](json::JsonSource& source) {
        return history::read_json_object(source, fields);
    });
    if (!read) {
        return invalid(nullptr, read.error());
    }
    return classify(std::move(envelope), *parsed);
}

ApiResponse write_result(const nlohmann::json& id, const nlohmann::json& result) {
    // Written by hand: the envelope keeps its member order, the result (a map) its sorted keys.
    return json_response(R"({"jsonrpc":"2.0","id":)" + json::dump_json_text(id) + R"(,"result":)" +
                         json::dump_json_text(result) + "}");
}

ApiResponse write_error(const nlohmann::json& id, const JsonRpcError& error, int status) {
    nlohmann::ordered_json object;
    object["code"] = error.code;
    object["message"] = error.message;
    ApiResponse response = json_response(R"({"jsonrpc":"2.0","id":)" + json::dump_json_text(id) +
                                         R"(,"error":)" + json::dump_json_text(object) + "}");
    // The HTTP status is separate from the JSON-RPC code: the refusals of decode_message pass 400,
    // while a caller that names none gets 200.
    response.status = status;
    return response;
}

}  // namespace wim_dax::http_api::mcp
