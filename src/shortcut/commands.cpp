#include "shortcut/commands.h"

#include <utility>
#include <vector>

#include "command_frame/settings_frame/command_table.h"
#include "shortcut/binding_commands.h"
#include "shortcut/keyboard_backend.h"
#include "shortcut/tolva_keys_recording.h"

namespace wim_dax::shortcut {
namespace {

namespace frame = command_frame::settings_frame;
namespace declared = command_frame::declarations;
using command_frame::declarations::CommandRow;
using platform::CommandCall;
using platform::CommandResult;
using TextArgument = std::expected<std::string, std::string>;

CommandResult answer(const std::expected<void, std::string>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return nlohmann::ordered_json(nullptr);
}

template <typename T, typename ToJson>
CommandResult answer(const std::expected<T, std::string>& result, ToJson to_json) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return to_json(*result);
}

// The command's text argument at `index`, or the bridge's argument error.
TextArgument text_argument(const CommandRow& command, const CommandCall& call, std::size_t index) {
    return frame::decode_argument<std::string>(command.name, call.arguments,
                                               frame::declared_key(command, index));
}

// A command of one text argument.
template <const CommandRow& command, typename Run>
frame::CommandEntry with_text(Run run) {
    static_assert(frame::kDeclaresArguments<command, 1>, "the command declares one argument");
    return frame::declared_entry<command>([run](const CommandCall& call) {
        auto value = text_argument(command, call, 0);
        if (!value) {
            return CommandResult(std::unexpected(value.error()));
        }
        return run(call, *value);
    });
}

}  // namespace

std::expected<void, std::string> register_shortcut_commands(platform::CommandDispatcher& dispatcher,
                                                            AppHandle& app) {
    frame::CommandTable commands;
    commands.push_back(frame::declared_entry<declared::change_binding>(
        [&app](const CommandCall& call) -> CommandResult {
            auto id = text_argument(declared::change_binding, call, 0);
            if (!id) {
                return std::unexpected(id.error());
            }
            auto binding = text_argument(declared::change_binding, call, 1);
            if (!binding) {
                return std::unexpected(binding.error());
            }
            return answer(change_binding(app, *id, *binding), binding_response_json);
        }));
    commands.push_back(with_text<declared::reset_binding>([&app](const CommandCall&, auto& id) {
        return answer(reset_binding(app, id), binding_response_json);
    }));
    commands.push_back(with_text<declared::suspend_binding>(
        [&app](const CommandCall&, auto& id) { return answer(suspend_binding(app, id)); }));
    commands.push_back(with_text<declared::resume_binding>(
        [&app](const CommandCall&, auto& id) { return answer(resume_binding(app, id)); }));
    commands.push_back(frame::declared_entry<declared::get_keyboard_implementation>(
        [&app](const CommandCall&) { return CommandResult(get_keyboard_implementation(app)); }));
    commands.push_back(
        frame::declared_entry<declared::get_binding_clashes>([&app](const CommandCall&) {
            return CommandResult(binding_clashes_json(app.binding_clashes().list()));
        }));
    commands.push_back(frame::declared_entry<declared::initialize_shortcuts>(
        [&app](const CommandCall&) { return answer(initialize_shortcuts(app)); }));
    commands.push_back(with_text<declared::change_keyboard_implementation_setting>(
        [&app](const CommandCall&, auto& implementation) {
            return answer(change_keyboard_implementation_setting(app, implementation),
                          implementation_change_json);
        }));
    commands.push_back(with_text<declared::start_tolva_keys_recording>(
        [&app](const CommandCall& call, auto& binding_id) {
            return answer(start_tolva_keys_recording(app, std::string(call.window), binding_id));
        }));
    commands.push_back(frame::declared_entry<declared::stop_tolva_keys_recording>(
        [&app](const CommandCall&) { return answer(stop_tolva_keys_recording(app)); }));
    return frame::add_commands(dispatcher, std::move(commands));
}

}  // namespace wim_dax::shortcut
