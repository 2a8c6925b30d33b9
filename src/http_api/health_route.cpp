#include "http_api/health_route.h"

#include <nlohmann/json.hpp>

#include "core/version.h"
#include "http_api/route_state.h"

namespace wim_dax::http_api {

ApiResponse health_route(const ApiRequest& request) {
    nlohmann::ordered_json body{{"status", "ok"}, {"version", core::kVersion}};
    const auto services = request.state.managers().missing.lock();
    if (auto missing = services ? services->missing() : std::vector<std::string>();
        !missing.empty()) {
        body["missing"] = std::move(missing);
    }
    return json_response(body.dump());
}

}  // namespace wim_dax::http_api
