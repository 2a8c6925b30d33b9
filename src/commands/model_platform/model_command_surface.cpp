#include "commands/model_platform/model_command_surface.h"

#include "command_frame/settings_frame/command_arguments.h"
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

using platform::CommandCall;
using platform::CommandResult;
using Json = nlohmann::ordered_json;

// What one command needs before its work runs.
struct Need {
    bool models = false;
    bool transcription = false;
    bool tts = false;
};

// A registered command: its name, the shared objects it needs, and its work over the call.
struct ModelCommand {
    std::string name;
    Need need;
    std::function<CommandResult(const ModelServices&, const CommandCall&)> run;
};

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

CommandResult answer(const std::expected<void, std::string>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return Json(nullptr);
}

template <typename T, typename ToJson>
CommandResult answer(const std::expected<T, std::string>& result, ToJson to_json) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return to_json(*result);
}

const auto as_json = [](const auto& value) { return Json(value); };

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

// A command of one text argument under `key`.
template <typename Run>
ModelCommand with_text(std::string name, Need need, std::string key, Run run) {
    return {name, need,
            [name, key = std::move(key), run](const ModelServices& services,
                                              const CommandCall& call) -> CommandResult {
                auto value = Arguments(name, call).get(key);
                if (!value) {
                    return std::unexpected(value.error());
                }
                return run(services, std::move(*value));
            }};
}

// A command of a text argument under `first_key` and one of type `Second` under `second_key`,
// decoded in that order.
template <typename Second, typename Run>
ModelCommand with_two(std::string name, Need need, std::string first_key, std::string second_key,
                      Run run) {
    return {name, need,
            [=](const ModelServices& services, const CommandCall& call) -> CommandResult {
                const Arguments args(name, call);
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

std::vector<ModelCommand> model_commands() {
    const Need models{.models = true};
    const Need transcription{.transcription = true};
    const Need both{.models = true, .transcription = true};
    const Need tts{.tts = true};
    const Need overview{.models = true, .tts = true};
    std::vector<ModelCommand> list;
    list.push_back({"get_available_models", models, [](const ModelServices& s, const CommandCall&) {
                        return answer(get_available_models(s.models), model_list_json);
                    }});
    list.push_back(with_text("get_model_info", models, "modelId", [](const auto& s, auto id) {
        return answer(get_model_info(s.models, std::move(id)), optional_model_json);
    }));
    list.push_back(
        {"get_model_platform_overview", overview, [](const ModelServices& s, const CommandCall&) {
             return answer(get_model_platform_overview(s),
                           [](const auto& overview) { return to_json(overview); });
         }});
    list.push_back({"get_model_platform_overview_json", overview,
                    [](const ModelServices& s, const CommandCall&) {
                        return answer(get_model_platform_overview_json(s), as_json);
                    }});
    list.push_back(with_text("download_model", models, "modelId", [](const auto& s, auto id) {
        return answer(download_model(s.models, std::move(id)));
    }));
    list.push_back(with_text("delete_model", both, "modelId", [](const auto& s, auto id) {
        return answer(delete_model(s, std::move(id)));
    }));
    list.push_back(with_text("cancel_download", models, "modelId", [](const auto& s, auto id) {
        return answer(cancel_download(*s.models, id));
    }));
    list.push_back(with_two<std::string>("set_stt_platform_selection", both, "providerId",
                                         "modelId", [](const auto& s, auto provider, auto id) {
                                             return answer(set_stt_platform_selection(
                                                 s, std::move(provider), std::move(id)));
                                         }));
    list.push_back(with_two<std::optional<std::string>>(
        "set_tts_platform_selection", tts, "providerId", "modelId",
        [](const auto& s, auto provider, auto id) {
            return answer(tts::set_tts_platform_selection(s, std::move(provider), std::move(id)));
        }));
    list.push_back(with_text("download_tts_hf_model", {}, "repoId", [](const auto& s, auto id) {
        return answer(download_tts_hf_model(s, id));
    }));
    list.push_back(with_two<std::string>("cancel_artifact_download", {}, "domain", "artifactId",
                                         [](const auto&, const auto& domain, const auto& id) {
                                             return answer(
                                                 cancel_artifact_download_by_key(domain, id));
                                         }));
    list.push_back(with_text("delete_tts_hf_model", tts, "repoId", [](const auto& s, auto id) {
        return answer(tts::delete_tts_hf_model(s, std::move(id)));
    }));
    list.push_back(with_text("set_active_model", both, "modelId", [](const auto& s, auto id) {
        return answer(set_active_model(s, std::move(id)));
    }));
    list.push_back({"get_current_model", {}, [](const ModelServices& s, const CommandCall&) {
                        return answer(get_current_model(*s.settings), as_json);
                    }});
    list.push_back({"get_transcription_model_status", transcription,
                    [](const ModelServices& s, const CommandCall&) {
                        return answer(get_transcription_model_status(*s.transcription),
                                      json_or_null<std::string>);
                    }});
    list.push_back(
        {"is_model_loading", transcription, [](const ModelServices& s, const CommandCall&) {
             return answer(is_model_loading(*s.transcription), as_json);
         }});
    list.push_back(
        {"has_any_models_available", models, [](const ModelServices& s, const CommandCall&) {
             return answer(has_any_models_available(*s.models), as_json);
         }});
    list.push_back(
        {"has_any_models_or_downloads", models, [](const ModelServices& s, const CommandCall&) {
             return answer(has_any_models_or_downloads(*s.models), as_json);
         }});
    return list;
}

}  // namespace

std::expected<void, std::string> register_model_commands(platform::CommandDispatcher& dispatcher,
                                                         ModelServices services) {
    for (auto& command : model_commands()) {
        auto handler = [services, command](const CommandCall& call) -> CommandResult {
            if (auto present = check_state(services, command.need, command.name); !present) {
                return std::unexpected(present.error());
            }
            return command.run(services, call);
        };
        if (auto added = dispatcher.add(command.name, std::move(handler)); !added) {
            return added;
        }
    }
    return {};
}

}  // namespace wim_dax::commands::model_platform
