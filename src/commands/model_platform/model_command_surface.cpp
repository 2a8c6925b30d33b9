/*
 * Registers the model platform's commands from one list that pairs each declaration with the
 * managers it needs and the work to run. On a call, the handler first checks that those managers
 * are present, then runs the work, which decodes its arguments, calls the model function and
 * converts the result to JSON. Because the check happens per call, a command stays registered when
 * its manager is absent and answers with an error. The work lambdas rely on that check when they
 * dereference a manager.
 */
#include "commands/model_platform/model_command_surface.h"

#include "command_frame/settings_frame/command_table.h"
#include "models/download_progress.h"
#include "models/model_commands.h"
#include "models/model_platform_overview.h"
#include "models/transcription_control.h"
#include "models/tts_hf_download.h"
#include "tts/model_platform/tts_model_deletion.h"
#include "tts/model_platform/tts_selection.h"

namespace wim_dax::commands::model_platform {
namespace {

// The commands are the model platform's own; only their registration stands above it.
using namespace wim_dax::models;

namespace frame = command_frame::settings_frame;
namespace declared = command_frame::declarations;
using command_frame::declarations::CommandRow;
using platform::CommandCall;
using platform::CommandResult;
using Json = nlohmann::ordered_json;

// What one command needs before its work runs.
struct Need {
    // Each flag asks for the manager of the same name in ModelServices to be non-null; a flag left
    // false means no check at all.
    bool models = false;
    bool transcription = false;
    bool tts = false;
};

// A registered command: its declaration, the shared objects it needs, and its work over the call.
struct ModelCommand {
    // Points at the declaration without owning it, so the declaration must outlive the registered
    // handler.
    const CommandRow* declared;
    Need need;
    // Called only after check_state has passed for `need`.
    std::function<CommandResult(const ModelServices&, const CommandCall&)> run;
};

// Decodes the arguments of one call and names the command in its errors. It holds a view and a
// reference, so it must not outlive the call.
class Arguments {
public:
    Arguments(std::string_view command, const CommandCall& call) : command_(command), call_(call) {}

    template <typename T = std::string>
    std::expected<T, std::string> get(std::string_view key) const {
        return command_frame::settings_frame::decode_argument<T>(command_, call_.arguments, key);
    }

private:
    std::string_view command_;
    const CommandCall& call_;
};

// Success without a value becomes JSON null, and an error passes through as its text.
CommandResult answer(const std::expected<void, std::string>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return Json(nullptr);
}

// `to_json` runs only on success, so converters need not handle errors.
template <typename T, typename ToJson>
CommandResult answer(const std::expected<T, std::string>& result, ToJson to_json) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return to_json(*result);
}

// A generic lambda rather than a function template, so it can be passed without naming a type.
const auto as_json = [](const auto& value) { return Json(value); };

// Reports only the first missing manager, in the order models, transcription, tts. If delete_model
// finds both of its managers missing, the error names modelManager.
std::expected<void, std::string> check_state(const ModelServices& services, const Need& need,
                                             std::string_view command) {
    const auto missing = [&](std::string_view field) {
        return std::unexpected(command_frame::settings_frame::state_not_managed(command, field));
    };
    if (need.models && !services.models) {
        return missing("modelManager");
    }
    if (need.transcription && !services.transcription) {
        return missing("transcriptionManager");
    }
    if (need.tts && !services.tts) {
        return missing("ttsManager");
    }
    return {};
}

// A command of one text argument.
template <typename Run>
ModelCommand with_text(const CommandRow& command, Need need, Run run) {
    // The key is looked up once, when the list is built, and the lambda keeps it. `command` is
    // captured by reference, which works because the declarations outlive the handlers; a
    // temporary CommandRow must not be passed.
    return {&command, need,
            [&command, key = frame::declared_key(command, 0), run](
                const ModelServices& services, const CommandCall& call) -> CommandResult {
                auto value = Arguments(command.name, call).get(key);
                if (!value) {
                    return std::unexpected(value.error());
                }
                return run(services, std::move(*value));
            }};
}

// A command of a text argument and one of type `Second`, decoded in their declared order.
template <typename Second, typename Run>
ModelCommand with_two(const CommandRow& command, Need need, Run run) {
    // Keys 0 and 1 follow the declaration, so `run` must take its parameters in that order. If the
    // first argument fails to decode, the second is not looked at and only the first error is
    // reported.
    return {&command, need,
            [&command, first_key = frame::declared_key(command, 0),
             second_key = frame::declared_key(command, 1),
             run](const ModelServices& services, const CommandCall& call) -> CommandResult {
                const Arguments args(command.name, call);
                auto first = args.get(first_key);
                if (!first) {
                    return std::unexpected(first.error());
                }
                auto second = args.template get<Second>(second_key);
                if (!second) {
                    return std::unexpected(second.error());
                }
                return run(services, std::move(*first), std::move(*second));
            }};
}

// Builds the list anew on each call. When adding an entry, its Need must cover the managers its
// lambda dereferences, since nothing else checks them before the work runs.
std::vector<ModelCommand> model_commands() {
    const Need models{.models = true};
    const Need transcription{.transcription = true};
    const Need both{.models = true, .transcription = true};
    const Need tts{.tts = true};
    const Need overview{.models = true, .tts = true};
    std::vector<ModelCommand> list;
    list.push_back(
        {&declared::get_available_models, models, [](const ModelServices& s, const CommandCall&) {
             return answer(get_available_models(s.models), model_list_json);
         }});
    list.push_back(with_text(declared::get_model_info, models, [](const auto& s, auto id) {
        return answer(get_model_info(s.models, std::move(id)), optional_model_json);
    }));
    list.push_back({&declared::get_model_platform_overview, overview,
                    [](const ModelServices& s, const CommandCall&) {
                        // The lambda lets to_json be chosen by the argument's type; the bare name
                        // of an overloaded function could not be passed.
                        return answer(get_model_platform_overview(s),
                                      [](const auto& overview) { return to_json(overview); });
                    }});
    list.push_back({&declared::get_model_platform_overview_json, overview,
                    [](const ModelServices& s, const CommandCall&) {
                        return answer(get_model_platform_overview_json(s), as_json);
                    }});
    list.push_back(with_text(declared::download_model, models, [](const auto& s, auto id) {
        return answer(download_model(s.models, std::move(id)));
    }));
    list.push_back(with_text(declared::delete_model, both, [](const auto& s, auto id) {
        return answer(delete_model(s, std::move(id)));
    }));
    // Dereferences the manager, which the `models` need makes valid here.
    list.push_back(with_text(declared::cancel_download, models, [](const auto& s, auto id) {
        return answer(cancel_download(*s.models, id));
    }));
    list.push_back(with_two<std::string>(
        declared::set_stt_platform_selection, both, [](const auto& s, auto provider, auto id) {
            return answer(set_stt_platform_selection(s, std::move(provider), std::move(id)));
        }));
    // The id is decoded as an optional text here, while the speech-to-text selection above
    // requires one.
    list.push_back(with_two<std::optional<std::string>>(
        declared::set_tts_platform_selection, tts, [](const auto& s, auto provider, auto id) {
            return answer(tts::set_tts_platform_selection(s, std::move(provider), std::move(id)));
        }));
    // The empty Need lets this command run even when all three managers are absent.
    list.push_back(with_text(declared::download_tts_hf_model, {}, [](const auto& s, auto id) {
        return answer(download_tts_hf_model(s, id));
    }));
    // Works from the domain and id alone and ignores the services, so it needs no manager.
    list.push_back(with_two<std::string>(declared::cancel_artifact_download, {},
                                         [](const auto&, const auto& domain, const auto& id) {
                                             return answer(
                                                 cancel_artifact_download_by_key(domain, id));
                                         }));
    list.push_back(with_text(declared::delete_tts_hf_model, tts, [](const auto& s, auto id) {
        return answer(tts::delete_tts_hf_model(s, std::move(id)));
    }));
    list.push_back(with_text(declared::set_active_model, both, [](const auto& s, auto id) {
        return answer(set_active_model(s, std::move(id)));
    }));
    // Need has no flag for the settings, so check_state does not cover them; the services given at
    // registration must carry them.
    list.push_back(
        {&declared::get_current_model, {}, [](const ModelServices& s, const CommandCall&) {
             return answer(get_current_model(*s.settings), as_json);
         }});
    // json_or_null is named with its type because an uninstantiated template cannot be passed as
    // an argument.
    list.push_back({&declared::get_transcription_model_status, transcription,
                    [](const ModelServices& s, const CommandCall&) {
                        return answer(get_transcription_model_status(*s.transcription),
                                      json_or_null<std::string>);
                    }});
    list.push_back({&declared::is_model_loading, transcription,
                    [](const ModelServices& s, const CommandCall&) {
                        return answer(is_model_loading(*s.transcription), as_json);
                    }});
    list.push_back({&declared::has_any_models_available, models,
                    [](const ModelServices& s, const CommandCall&) {
                        return answer(has_any_models_available(*s.models), as_json);
                    }});
    list.push_back({&declared::has_any_models_or_downloads, models,
                    [](const ModelServices& s, const CommandCall&) {
                        return answer(has_any_models_or_downloads(*s.models), as_json);
                    }});
    return list;
}

}  // namespace

std::expected<void, std::string> register_model_commands(platform::CommandDispatcher& dispatcher,
                                                         ModelServices services) {
    for (auto& command : model_commands()) {
        // Copies both the services and the list entry, because the list is gone once registration
        // ends while the handler stays with the dispatcher.
        auto handler = [services, command](const CommandCall& call) -> CommandResult {
            if (auto present = check_state(services, command.need, command.declared->name);
                !present) {
                return std::unexpected(present.error());
            }
            return command.run(services, call);
        };
        // The first refused command ends the registration with its error; commands added before it
        // are not taken back here.
        if (auto added = dispatcher.add(std::string(command.declared->name), std::move(handler));
            !added) {
            return added;
        }
    }
    return {};
}

}  // namespace wim_dax::commands::model_platform
