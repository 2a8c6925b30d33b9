#include "commands/initialization/initialization_commands.h"

#include "command_frame/settings_frame/command_table.h"
#include "platform/log/log.h"

namespace wim_dax::commands::initialization {

namespace declared = command_frame::declarations;

namespace {

constexpr std::string_view kLogTarget = "wim_dax::commands";

}  // namespace

std::expected<void, std::string> initialize_input_synthesis(
    input_synthesis::InputSynthesisState& state) {
    if (state.lock_existing()) {
        log::debug(kLogTarget, "Input synthesizer already initialized");
        return {};
    }
    if (auto created = state.lock(); !created) {
        log::warn(kLogTarget,
                  "Failed to initialize input synthesizer: {} (accessibility permissions may not "
                  "be granted)",
                  created.error());
        return std::unexpected("Failed to initialize input system: " + created.error());
    }
    log::info(kLogTarget, "Input synthesizer initialized successfully after permission grant");
    return {};
}

std::expected<void, std::string> register_initialization_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<input_synthesis::InputSynthesisState> state) {
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {command_frame::settings_frame::no_argument<declared::initialize_input_synthesis>(
            [state] { return initialize_input_synthesis(*state); })});
}

}  // namespace wim_dax::commands::initialization
