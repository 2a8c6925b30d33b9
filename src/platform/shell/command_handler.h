#pragma once

// Where the pages' command invocations go: one handler routes each by its name.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bridge/command_channel.h"
#include "platform/bridge/command_dispatcher.h"

namespace wim_dax::shell {

struct CommandInvocation {
    std::string command;  // snake_case command name
    nlohmann::json arguments;
    std::string window;                                 // label of the invoking window
    std::shared_ptr<platform::CommandChannel> channel;  // when the page named one
};

// The command's value with its members in their own order, or its one error text, which the
// page shows as it stands.
using CommandResult = platform::CommandResult;
using CommandHandler = std::function<CommandResult(const CommandInvocation&)>;

}  // namespace wim_dax::shell
