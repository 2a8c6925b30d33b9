#include "llm/refine_models/refine_commands.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "command_frame/settings_frame/command_arguments.h"
#include "llm/ollama/ollama_install.h"
#include "llm/ollama/ollama_pull.h"
#include "llm/ollama/ollama_registry.h"
#include "llm/refine_models/active_installs.h"
#include "llm/refine_models/command_thread.h"
#include "llm/refine_models/refine_catalog.h"
#include "llm/refine_models/refine_install.h"
#include "llm/refine_models/refine_selection.h"
#include "platform/log/log.h"

namespace wim_dax::llm::refine_models {
namespace {

using platform::CommandCall;
using platform::CommandResult;
using Void = std::expected<void, std::string>;

CommandResult answer(const Void& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return nlohmann::ordered_json(nullptr);
}

template <typename T>
std::expected<T, std::string> argument(std::string_view command, const CommandCall& call,
                                       std::string_view key) {
    return command_frame::settings_frame::decode_argument<T>(command, call.arguments, key);
}

// The command's thread: its name with hyphens for underscores.
std::string thread_name_of(std::string command) {
    std::ranges::replace(command, '_', '-');
    return command;
}

// A command whose body takes no arguments and answers null.
platform::CommandHandler plain(RefineApp& app, std::string thread, const CommandFamily& family,
                               std::function<Void(RefineApp&)> body) {
    return [&app, thread = std::move(thread), &family, body](const CommandCall&) {
        return answer(run_on_command_thread<void>(app.start_thread, thread, family,
                                                  [&app, body] { return body(app); }));
    };
}

// A command of one text argument that answers null.
platform::CommandHandler with_text(RefineApp& app, std::string command, std::string key,
                                   const CommandFamily& family,
                                   std::function<Void(RefineApp&, const std::string&)> body) {
    return [&app, command = std::move(command), key = std::move(key), &family,
            body](const CommandCall& call) -> CommandResult {
        auto value = argument<std::string>(command, call, key);
        if (!value) {
            return std::unexpected(value.error());
        }
        return answer(run_on_command_thread<void>(
            app.start_thread, thread_name_of(command), family,
            [&app, body, value = std::move(*value)] { return body(app, value); }));
    };
}

// A refine command of "providerId" and "modelId".
platform::CommandHandler with_provider_model(
    RefineApp& app, std::string command,
    std::function<Void(RefineApp&, std::string_view, std::string_view)> body) {
    return [&app, command = std::move(command), body](const CommandCall& call) -> CommandResult {
        auto provider = argument<std::string>(command, call, "providerId");
        if (!provider) {
            return std::unexpected(provider.error());
        }
        auto model = argument<std::string>(command, call, "modelId");
        if (!model) {
            return std::unexpected(model.error());
        }
        return answer(run_on_command_thread<void>(
            app.start_thread, thread_name_of(command), kRefineFamily,
            [&app, body, provider = std::move(*provider), model = std::move(*model)] {
                return body(app, provider, model);
            }));
    };
}

CommandResult install_refine_model(RefineApp& app, const CommandCall& call) {
    constexpr std::string_view kCommand = "install_refine_model";
    auto provider = argument<std::string>(kCommand, call, "providerId");
    auto model = argument<std::string>(kCommand, call, "modelId");
    auto repo = argument<std::optional<std::string>>(kCommand, call, "sourceRepoId");
    auto file = argument<std::optional<std::string>>(kCommand, call, "sourceFileName");
    for (const auto* error :
         {provider ? nullptr : &provider.error(), model ? nullptr : &model.error(),
          repo ? nullptr : &repo.error(), file ? nullptr : &file.error()}) {
        if (error != nullptr) {
            return std::unexpected(*error);
        }
    }
    RefineInstallRequest request{std::move(*provider), std::move(*model), std::move(*repo),
                                 std::move(*file)};
    return answer(run_on_command_thread<void>(
        app.start_thread, "install-refine-model", kRefineFamily,
        [&app, request = std::move(request)] { return install_refine_model_body(app, request); }));
}

CommandResult refine_catalog(RefineApp& app) {
    auto catalog = run_on_command_thread<RefineModelCatalog>(
        app.start_thread, "get-refine-model-catalog", kRefineFamily,
        [&app] { return build_refine_model_catalog(app); });
    if (!catalog) {
        return std::unexpected(catalog.error());
    }
    return serialize_refine_model_catalog(*catalog);
}

nlohmann::ordered_json recommended_ollama_models(RefineApp& app) {
    auto models = run_on_command_thread<std::vector<ollama::OllamaModelInfo>>(
        app.start_thread, "get-recommended-ollama-models", kOllamaFamily,
        [] { return ollama::fetch_recommended_ollama_models(); });
    if (!models) {
        log::warn(ollama::kOllamaLogTarget,
                  "Failed to load recommended Ollama models on command thread: {}", models.error());
        return ollama::serialize_ollama_model_list(ollama::builtin_recommended_ollama_models());
    }
    return ollama::serialize_ollama_model_list(*models);
}

}  // namespace

ollama::OllamaStatus check_ollama_status(RefineApp& app) {
    auto status = run_on_command_thread<ollama::OllamaStatus>(
        app.start_thread, "check-ollama-status", kOllamaFamily,
        [] { return ollama::list_ollama_models(); });
    if (!status) {
        log::warn(ollama::kOllamaLogTarget, "Failed to check Ollama status on command thread: {}",
                  status.error());
        return {};
    }
    return *status;
}

std::expected<void, std::string> start_ollama_serve(const ThreadStarter& start) {
    return run_on_command_thread<void>(start, "start-ollama-serve", kOllamaFamily,
                                       [] { return ollama::spawn_ollama_serve(); });
}

std::expected<void, std::string> register_refine_commands(platform::CommandDispatcher& dispatcher,
                                                          RefineApp& app) {
    std::vector<std::pair<std::string, platform::CommandHandler>> commands;
    commands.emplace_back("check_ollama_status", [&app](const CommandCall&) -> CommandResult {
        return ollama::serialize_ollama_status(check_ollama_status(app));
    });
    commands.emplace_back(
        "install_ollama", plain(app, "install-ollama", kOllamaFamily, [](RefineApp& app) {
            return ollama::run_ollama_install(app.events, ollama::ollama_install_config());
        }));
    commands.emplace_back("pull_ollama_model",
                          with_text(app, "pull_ollama_model", "modelName", kOllamaFamily,
                                    [](RefineApp& app, const std::string& name) {
                                        return ollama::pull_ollama_model_with_progress(
                                            app.events, name, nullptr, app.ollama_limits);
                                    }));
    commands.emplace_back("delete_ollama_model",
                          with_text(app, "delete_ollama_model", "modelName", kOllamaFamily,
                                    [](RefineApp& app, const std::string& name) {
                                        return ollama::ollama_delete_model(name, app.ollama_limits);
                                    }));
    commands.emplace_back(
        "get_recommended_ollama_models",
        [&app](const CommandCall&) -> CommandResult { return recommended_ollama_models(app); });
    commands.emplace_back("start_ollama_serve", [&app](const CommandCall&) {
        return answer(start_ollama_serve(app.start_thread));
    });
    commands.emplace_back("get_refine_model_catalog",
                          [&app](const CommandCall&) { return refine_catalog(app); });
    commands.emplace_back(
        "set_refine_model_selection",
        with_provider_model(app, "set_refine_model_selection", select_refine_model));
    commands.emplace_back("install_refine_model", [&app](const CommandCall& call) {
        return install_refine_model(app, call);
    });
    commands.emplace_back("delete_refine_model",
                          with_provider_model(app, "delete_refine_model", delete_refine_model));
    commands.emplace_back("get_active_refine_installs", [](const CommandCall&) -> CommandResult {
        return nlohmann::ordered_json(get_active_refine_installs());
    });
    commands.emplace_back(
        "cancel_refine_model_install", [&app](const CommandCall& call) -> CommandResult {
            auto id = argument<std::string>("cancel_refine_model_install", call, "modelId");
            if (!id) {
                return std::unexpected(id.error());
            }
            cancel_refine_model_install(app.events, *id);
            return nlohmann::ordered_json(nullptr);
        });
    for (auto& [name, handler] : commands) {
        if (auto added = dispatcher.add(name, std::move(handler)); !added) {
            return added;
        }
    }
    return {};
}

}  // namespace wim_dax::llm::refine_models
