#pragma once

// The application's own commands that pages call, and the bridge that runs them for the
// windows: a call is admitted by the command authority and goes through the command router,
// which runs it as a task on the shared runtime or on the router's own delivering thread, so a
// slow command never holds the main thread.

#include <memory>

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"
#include "platform/shell/bridge_request.h"

namespace wim_dax::app {

// The application commands (update check, main window, cancelling, folders, log level,
// settings records), over the application's settings, events and opener.
std::expected<void, std::string> register_app_commands(const shell::AppHandle& app,
                                                       platform::CommandDispatcher& dispatcher);

// Routes invocations to `dispatcher` by name, on the caller's thread.
shell::CommandHandler dispatch_to(std::shared_ptr<platform::CommandDispatcher> dispatcher);

// The dispatcher of the running application: it admits only the rows of the command tables.
std::shared_ptr<platform::CommandDispatcher> table_dispatcher();

// Fails, naming each, when a family registered a name twice or one that is no row.
std::expected<void, std::string> check_command_registrations(
    const platform::CommandDispatcher& dispatcher);

// The windows' bridge handler for `app`, routing through a router over the application's
// dispatcher as it is now; it keeps no reference to the application itself. A call that is no
// command is answered "Command {name} not found".
shell::BridgeHandler bridge_for(const shell::AppHandle& app);

}  // namespace wim_dax::app
