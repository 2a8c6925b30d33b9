#include "http_api/body_decoder.h"

#include <algorithm>
#include <string>

#include "http_api/ascii_case.h"
#include "platform/json/json_text.h"
#include "platform/text/trim.h"

namespace wim_dax::http_api {
namespace {

constexpr const char* kPlainText = "text/plain; charset=utf-8";

ApiResponse plain(int status, std::string body) {
    return ApiResponse{.status = status, .body = std::move(body), .content_type = kPlainText};
}

json::ReadResult<void> read_array_form(json::JsonSource& source,
                                       std::span<const history::JsonField> fields) {
    if (auto begun = source.begin_array(); !begun) {
        return begun;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto more = source.next_element();
        if (!more) {
            return std::unexpected(more.error());
        }
        // Optional values at the end may be left out.
        if (!*more && std::none_of(fields.begin() + i, fields.end(),
                                   [](const auto& field) { return field.required; })) {
            return source.end_array();
        }
        if (!*more) {
            return std::unexpected(source.error("invalid length " + std::to_string(i) +
                                                ", expected " + std::to_string(fields.size()) +
                                                (fields.size() == 1 ? " element" : " elements")));
        }
        if (auto read = fields[i].read(source); !read) {
            return read;
        }
    }
    return source.end_array();
}

}  // namespace

json::ReadResult<void> read_record(json::JsonSource& source,
                                   std::span<const history::JsonField> fields,
                                   std::string_view expected) {
    const auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind == json::JsonSource::Kind::Object) {
        return history::read_json_object(source, fields);
    }
    if (*kind == json::JsonSource::Kind::Array) {
        return read_array_form(source, fields);
    }
    return std::unexpected(source.invalid_type(expected));
}

bool is_json_content_type(std::string_view content_type) {
    const std::string type =
        ascii_lower(text::trim_ascii(content_type.substr(0, content_type.find(';'))));
    if (type == "application/json") {
        return true;
    }
    return type.starts_with("application/") && type.ends_with("+json") &&
           type.size() > std::string_view("application/+json").size();
}

ApiResponse not_json_response() {
    return plain(415, "Expected request with `Content-Type: application/json`");
}

std::expected<nlohmann::json, ApiResponse> decode_json_value(std::string_view content_type,
                                                             std::string_view body) {
    if (!is_json_content_type(content_type)) {
        return std::unexpected(not_json_response());
    }
    auto parsed = json::parse_json_text(body);
    if (!parsed) {
        return std::unexpected(
            plain(400, "Failed to parse the request body as JSON: " + parsed.error()));
    }
    return std::move(*parsed);
}

std::expected<void, ApiResponse> decode_body(std::string_view content_type, std::string_view body,
                                             std::span<const history::JsonField> fields) {
    return decode_body_with(content_type, body, [fields](json::JsonSource& source) {
        return read_record(source, fields);
    });
}

std::expected<void, ApiResponse> decode_body_with(
    std::string_view content_type, std::string_view body,
    const std::function<json::ReadResult<void>(json::JsonSource&)>& read_whole) {
    // Syntax first, over the whole text, so that what the record reader refuses is a misfit.
    if (auto parsed = decode_json_value(content_type, body); !parsed) {
        return std::unexpected(parsed.error());
    }
    auto read = history::read_json_text(body, read_whole);
    if (!read) {
        return std::unexpected(plain(
            422, "Failed to deserialize the JSON body into the target type: " + read.error()));
    }
    return {};
}

}  // namespace wim_dax::http_api
