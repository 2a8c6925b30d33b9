#include "http_api/api_response.h"

#include <nlohmann/json.hpp>

namespace wim_dax::http_api {

ApiResponse api_error_response(std::string_view message) {
    return json_response(nlohmann::json{{"error", message}}.dump());
}

ApiResponse api_error(int status, std::string_view message) {
    ApiResponse response = api_error_response(message);
    response.status = status;
    return response;
}

ApiResponse json_response(std::string body) {
    return ApiResponse{.status = 200, .body = std::move(body), .content_type = "application/json"};
}

ApiResponse status_ok_response() {
    return json_response(R"({"status":"ok"})");
}

}  // namespace wim_dax::http_api
