#pragma once

// The local HTTP interface's commands on the dispatcher.

#include <expected>
#include <memory>
#include <string>

#include "http_api/api_commands/http_api_commands.h"
#include "platform/bridge/command_dispatcher.h"

namespace wim_dax::http_api::api_commands {

// The context's parts must outlive the dispatcher's commands. Fails when a command of the
// same name is there already.
std::expected<void, std::string> register_http_api_commands(platform::CommandDispatcher& dispatcher,
                                                            HttpApiCommandContext context);

}  // namespace wim_dax::http_api::api_commands
