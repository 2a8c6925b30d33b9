#include "shortcut/commands.h"

#include <utility>
#include <vector>

#include "command_frame/settings_frame/command_arguments.h"
#include "shortcut/binding_commands.h"
#include "shortcut/keyboard_backend.h"
#include "shortcut/tolva_keys_recording.h"

namespace wim_dax::shortcut {
namespace {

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

// The text argument under `key`, or the bridge's argument error.
TextArgument text_argument(std::string_view command, const CommandCall& call,
                           std::string_view key) {
    return command_frame::settings_frame::decode_argument<std::string>(command, call.arguments,
                                                                       key);
}

// A command of one text argument.
template <typename Run>
platform::CommandHandler with_text(std::string command, std::string key, Run run) {
    return [command = std::move(command), key = std::move(key), run](const CommandCall& call) {
        auto value = text_argument(command, call, key);
        if (!value) {
            return CommandResult(std::unexpected(value.error()));
        }
        return run(call, *value);
    };
}

}  // namespace

std::expected<void, std::string> register_shortcut_commands(platform::CommandDispatcher& dispatcher,
                                                            AppHandle& app) {
    std::vector<std::pair<std::string, platform::CommandHandler>> commands;
    commands.emplace_back("change_binding", [&app](const CommandCall& call) -> CommandResult {
        auto id = text_argument("change_binding", call, "id");
        if (!id) {
            return std::unexpected(id.error());
        }
        auto binding = text_argument("change_binding", call, "binding");
        if (!binding) {
            return std::unexpected(binding.error());
        }
        return answer(change_binding(app, *id, *binding), binding_response_json);
    });
    commands.emplace_back("reset_binding",
                          with_text("reset_binding", "id", [&app](const CommandCall&, auto& id) {
                              return answer(reset_binding(app, id), binding_response_json);
                          }));
    commands.emplace_back("suspend_binding",
                          with_text("suspend_binding", "id", [&app](const CommandCall&, auto& id) {
                              return answer(suspend_binding(app, id));
                          }));
    commands.emplace_back("resume_binding",
                          with_text("resume_binding", "id", [&app](const CommandCall&, auto& id) {
                              return answer(resume_binding(app, id));
                          }));
    commands.emplace_back("get_keyboard_implementation", [&app](const CommandCall&) {
        return CommandResult(get_keyboard_implementation(app));
    });
    commands.emplace_back("get_binding_clashes", [&app](const CommandCall&) {
        return CommandResult(binding_clashes_json(app.binding_clashes().list()));
    });
    commands.emplace_back("initialize_shortcuts",
                          [&app](const CommandCall&) { return answer(initialize_shortcuts(app)); });
    commands.emplace_back(
        "change_keyboard_implementation_setting",
        with_text("change_keyboard_implementation_setting", "implementation",
                  [&app](const CommandCall&, auto& implementation) {
                      return answer(change_keyboard_implementation_setting(app, implementation),
                                    implementation_change_json);
                  }));
    commands.emplace_back("start_tolva_keys_recording",
                          with_text("start_tolva_keys_recording", "bindingId",
                                    [&app](const CommandCall& call, auto& binding_id) {
                                        return answer(start_tolva_keys_recording(
                                            app, std::string(call.window), binding_id));
                                    }));
    commands.emplace_back("stop_tolva_keys_recording", [&app](const CommandCall&) {
        return answer(stop_tolva_keys_recording(app));
    });
    for (auto& [name, handler] : commands) {
        if (auto added = dispatcher.add(name, std::move(handler)); !added) {
            return added;
        }
    }
    return {};
}

}  // namespace wim_dax::shortcut
