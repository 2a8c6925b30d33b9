#include "http_api/health_route.h"

#include <nlohmann/json.hpp>

#include "core/version.h"

namespace wim_dax::http_api {

ApiResponse health_route(const ApiRequest&) {
    return json_response(nlohmann::json{{"status", "ok"}, {"version", core::kVersion}}.dump());
}

}  // namespace wim_dax::http_api
