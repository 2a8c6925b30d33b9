#pragma once

// The first two steps of a route with a body: the body read into its record, then the token.

#include <expected>
#include <functional>
#include <span>
#include <utility>

#include "bindings/json/json_reader.h"
#include "history/json_fields.h"
#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

// A body the decoder refuses is refused before the token is looked at again (the dispatch
// checked it from the headers before reading the body).
std::expected<void, ApiResponse> read_guarded_body(const ApiRequest& request,
                                                   std::span<const history::JsonField> fields);

// The same for a body that `read` takes in as a whole.
std::expected<void, ApiResponse> read_guarded_body_with(
    const ApiRequest& request,
    const std::function<json::ReadResult<void>(json::JsonSource&)>& read);

// A body that is one boundary record as a whole (object or array form), then the token.
template <typename T>
std::expected<T, ApiResponse> read_guarded_record(const ApiRequest& request) {
    T record;
    auto allowed = read_guarded_body_with(request, [&](json::JsonSource& source) {
        auto read = bindings::read_json<T>(source);
        if (!read) {
            return json::ReadResult<void>(std::unexpected(read.error()));
        }
        record = std::move(*read);
        return json::ReadResult<void>();
    });
    if (!allowed) {
        return std::unexpected(allowed.error());
    }
    return record;
}

}  // namespace wim_dax::http_api
