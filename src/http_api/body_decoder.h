#pragma once

// JSON request bodies read into records: the content type, the syntax and the fit to the
// record are each refused with their own plain-text answer.

#include <expected>
#include <functional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "history/json_fields.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

// application/json, or an application type whose subtype ends in "+json"; parameters allowed.
bool is_json_content_type(std::string_view content_type);

// The 415 answer to a body whose declared type is not JSON.
ApiResponse not_json_response();

// Reads the record bound by `fields` from the next value: an object or an array of the values
// in field order, which may leave out optional values at its end; anything else is refused as
// not being `expected`.
json::ReadResult<void> read_record(json::JsonSource& source,
                                   std::span<const history::JsonField> fields,
                                   std::string_view expected = "a JSON object or array");

// The body as one JSON value, whatever its kind (a key given twice keeps its last value).
// Refusals: 415 for the content type, 400 for text that is not JSON.
std::expected<nlohmann::json, ApiResponse> decode_json_value(std::string_view content_type,
                                                             std::string_view body);

// Reads `body` into the members bound by `fields`, given as an object (unknown keys skipped) or
// as an array of the values in field order. Refusals: 415 for the content type, 400 for text
// that is not JSON, 422 for JSON that does not fit.
std::expected<void, ApiResponse> decode_body(std::string_view content_type, std::string_view body,
                                             std::span<const history::JsonField> fields);

// The same refusals, for a body that `read` takes in as a whole.
std::expected<void, ApiResponse> decode_body_with(
    std::string_view content_type, std::string_view body,
    const std::function<json::ReadResult<void>(json::JsonSource&)>& read);

}  // namespace wim_dax::http_api
