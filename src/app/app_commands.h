#pragma once

// The application's own commands that pages call, and the bridge that runs them for the
// windows: a call is admitted by the command authority and runs as a task on the shared
// runtime, so a slow command never holds the main thread.

#include <memory>

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"
#include "platform/shell/bridge_request.h"

namespace wim_dax::app {

// The application commands (update check, main window, cancelling, folders, log level,
// settings records), over the application's settings, events and opener.
std::expected<void, std::string> register_app_commands(const shell::AppHandle& app,
                                                       platform::CommandDispatcher& dispatcher);

// Routes invocations to `dispatcher` by name.
shell::CommandHandler dispatch_to(std::shared_ptr<platform::CommandDispatcher> dispatcher);

// The windows' bridge handler for `app`; it keeps no reference to the application itself.
shell::BridgeHandler bridge_for(const shell::AppHandle& app);

}  // namespace wim_dax::app
