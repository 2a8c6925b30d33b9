#pragma once

// What the main page brings up once onboarding is done: the input synthesizer that delivers
// text by key strokes. (The shortcut back end's start, `initialize_shortcuts`, is a shortcut
// command.)

#include <expected>
#include <memory>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "platform/input_synthesis/input_synthesis.h"

namespace wim_dax::commands::initialization {

// Creates the shared synthesizer unless it exists; a failure leaves it to a later call.
std::expected<void, std::string> initialize_input_synthesis(
    input_synthesis::InputSynthesisState& state);

std::expected<void, std::string> register_initialization_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<input_synthesis::InputSynthesisState> state);

}  // namespace wim_dax::commands::initialization
