#pragma once

// GET /v1/readiness: whether a dictation would work as configured, gate by gate.

#include <optional>
#include <string>

#include "http_api/api_request.h"
#include "http_api/api_response.h"
#include "settings/settings_types.h"

namespace wim_dax::http_api {

// The report of these settings with this model loaded, stamped with the system clock.
std::string readiness_report_json(const settings::AppSettings& settings,
                                  const std::optional<std::string>& loaded_model);

ApiResponse readiness_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
