#pragma once

// The local API's view of the application: its managers and its windows.

#include <memory>

#include "http_api/route_state.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

// The route state over the application's registered managers; it keeps none of them alive.
http_api::RouteState http_api_route_state(
    const shell::AppHandle& app, std::weak_ptr<http_api::CorrectionRouteStore> corrections);

}  // namespace wim_dax::app
