#pragma once

// The conversation commands on the dispatcher, over the one controller. Their way of running
// (on the delivering thread or as a task) is the router's rows'.

#include <expected>
#include <memory>
#include <string>

#include "convo/convo_controller.h"
#include "platform/bridge/command_dispatcher.h"

namespace wim_dax::convo {

// Fails when a command of the same name is there already.
std::expected<void, std::string> register_convo_commands(
    platform::CommandDispatcher& dispatcher, std::shared_ptr<ConvoController> controller);

}  // namespace wim_dax::convo
