#pragma once

// A boundary record or list of them as a route's 200 reply, written by the record's own writer
// (every key in declaration order, absent values as null); 500 when it cannot be written.

#include <string>
#include <utility>

#include "bindings/json/json_writer.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

template <typename T>
ApiResponse record_response(const T& value) {
    auto text = bindings::write_json_text(value);
    if (!text) {
        return api_error(500, text.error());
    }
    return json_response(std::move(*text));
}

}  // namespace wim_dax::http_api
