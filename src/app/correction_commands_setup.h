#pragma once

// The correction commands of the pages and the local API's view of the same store.

#include <memory>

#include "http_api/correction_route_store.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

void register_correction_commands(const shell::AppHandle& app,
                                  platform::CommandDispatcher& dispatcher);

// The store behind the local API's correction routes, kept in the application state; none
// when the corrections database was not opened.
std::shared_ptr<http_api::CorrectionRouteStore> manage_correction_routes(
    const shell::AppHandle& app);

}  // namespace wim_dax::app
