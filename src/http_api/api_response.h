#pragma once

// What a route answers, and the error body every refusal of the interface carries.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wim_dax::http_api {

struct ApiResponse {
    int status = 200;
    std::string body;
    std::string content_type;  // empty: no body
    std::vector<std::pair<std::string, std::string>> headers;
};

// {"error": message}, compact, as application/json; the caller sets the status.
ApiResponse api_error_response(std::string_view message);

// The same body with its status in place.
ApiResponse api_error(int status, std::string_view message);

// A compact JSON reply with status 200.
ApiResponse json_response(std::string body);

// {"status":"ok"}, the reply of a route that only acts.
ApiResponse status_ok_response();

}  // namespace wim_dax::http_api
