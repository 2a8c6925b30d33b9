/*
 * Turns command calls from the bridge into Ollama and refine-model work. Registration builds one
 * table of entries and hands it to the dispatcher. When a call arrives, its handler decodes the
 * arguments, passes a body to run_on_command_thread with a thread name and a family, and turns the
 * outcome into JSON or an error text. Listing and cancelling installs skip that thread and run in
 * the handler itself. Handlers that need the RefineApp keep a reference to it, so it must outlive
 * the registered entries.
 */
#include "llm/refine_models/refine_commands.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "command_frame/settings_frame/command_table.h"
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

namespace frame = command_frame::settings_frame;
namespace declared = command_frame::declarations;
using command_frame::declarations::CommandRow;
using platform::CommandCall;
using platform::CommandResult;
using Void = std::expected<void, std::string>;

// Success carries no data, so the page receives JSON null; a failure passes its text through
// unchanged.
CommandResult answer(const Void& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return nlohmann::ordered_json(nullptr);
}

// The command's argument at `index` of its declaration.
template <typename T>
std::expected<T, std::string> argument(const CommandRow& command, const CommandCall& call,
                                       std::size_t index) {
    // The key is looked up by position, so `index` must follow the order of the command's
    // declaration, and T must fit the argument declared there. A wrong index would decode another
    // argument's key.
    return frame::decode_argument<T>(command.name, call.arguments,
                                     frame::declared_key(command, index));
}

// The command's thread: its name with hyphens for underscores.
std::string thread_name_of(const CommandRow& command) {
    // For example "start_ollama_serve" becomes "start-ollama-serve", the same form that the two
    // public functions below write out by hand.
    std::string name(command.name);
    std::ranges::replace(name, '_', '-');
    return name;
}

// A command whose body takes no arguments and answers null.
frame::CommandEntry plain(RefineApp& app, const CommandRow& command, const CommandFamily& family,
                          std::function<Void(RefineApp&)> body) {
    // The thread name is worked out once at registration and copied into the handler. `app` and
    // `family` are held by reference and must live as long as the entry, while `body` is copied
    // because the caller passes a temporary.
    return frame::declared_entry(
        command, [&app, thread = thread_name_of(command), &family, body](const CommandCall&) {
            return answer(run_on_command_thread<void>(app.start_thread, thread, family,
                                                      [&app, body] { return body(app); }));
        });
}

// A command of one text argument that answers null.
frame::CommandEntry with_text(RefineApp& app, const CommandRow& command,
                              const CommandFamily& family,
                              std::function<Void(RefineApp&, const std::string&)> body) {
    // Decoding happens in the handler before a thread is asked for, so a bad argument is answered
    // at once and the body never runs. `command` is kept by reference, which needs a declaration
    // that outlives the entry.
    return frame::declared_entry(
        command, [&app, &command, &family, body](const CommandCall& call) -> CommandResult {
            auto value = argument<std::string>(command, call, 0);
            if (!value) {
                return std::unexpected(value.error());
            }
            // The decoded text is moved into the closure, so the body reads a string the closure
            // owns and not a local of this handler.
            return answer(run_on_command_thread<void>(
                app.start_thread, thread_name_of(command), family,
                [&app, body, value = std::move(*value)] { return body(app, value); }));
        });
}

// A refine command of a provider id and a model id.
frame::CommandEntry with_provider_model(
    RefineApp& app, const CommandRow& command,
    std::function<Void(RefineApp&, std::string_view, std::string_view)> body) {
    // Index 0 is the provider and index 1 the model; a command registered through here must
    // declare them in that order. If both are bad, the provider's error is the one reported. The
    // family is fixed to kRefineFamily, unlike in the two helpers above.
    return frame::declared_entry(
        command, [&app, &command, body](const CommandCall& call) -> CommandResult {
            auto provider = argument<std::string>(command, call, 0);
            if (!provider) {
                return std::unexpected(provider.error());
            }
            auto model = argument<std::string>(command, call, 1);
            if (!model) {
                return std::unexpected(model.error());
            }
            return answer(run_on_command_thread<void>(
                app.start_thread, thread_name_of(command), kRefineFamily,
                [&app, body, provider = std::move(*provider), model = std::move(*model)] {
                    return body(app, provider, model);
                }));
        });
}

CommandResult install_refine_model(RefineApp& app, const CommandCall& call) {
    // Decodes four arguments, the last two optional, which is why this command does not go through
    // with_provider_model.
    const auto& command = declared::install_refine_model;
    auto provider = argument<std::string>(command, call, 0);
    auto model = argument<std::string>(command, call, 1);
    auto repo = argument<std::optional<std::string>>(command, call, 2);
    auto file = argument<std::optional<std::string>>(command, call, 3);
    // Each entry is null for a good argument and points at the error of a bad one, so error() is
    // read only where there is an error. The first bad argument in declaration order wins: with a
    // bad model and a bad file, the page sees the model's error.
    for (const auto* error :
         {provider ? nullptr : &provider.error(), model ? nullptr : &model.error(),
          repo ? nullptr : &repo.error(), file ? nullptr : &file.error()}) {
        if (error != nullptr) {
            return std::unexpected(*error);
        }
    }
    // Moving out of the four results is valid only after the loop above has ruled out an error in
    // each of them.
    RefineInstallRequest request{std::move(*provider), std::move(*model), std::move(*repo),
                                 std::move(*file)};
    return answer(run_on_command_thread<void>(
        app.start_thread, thread_name_of(command), kRefineFamily,
        [&app, request = std::move(request)] { return install_refine_model_body(app, request); }));
}

// Unlike the two Ollama queries below, a failure here reaches the page as an error, with no
// substitute catalogue.
CommandResult refine_catalog(RefineApp& app) {
    auto catalog = run_on_command_thread<RefineModelCatalog>(
        app.start_thread, thread_name_of(declared::get_refine_model_catalog), kRefineFamily,
        [&app] { return build_refine_model_catalog(app); });
    if (!catalog) {
        return std::unexpected(catalog.error());
    }
    return serialize_refine_model_catalog(*catalog);
}

// Returns plain JSON and has no error path: when the thread or the fetch fails, the failure is
// logged and the built-in list is sent in its place, so the page still has models to offer.
nlohmann::ordered_json recommended_ollama_models(RefineApp& app) {
    auto models = run_on_command_thread<std::vector<ollama::OllamaModelInfo>>(
        app.start_thread, thread_name_of(declared::get_recommended_ollama_models), kOllamaFamily,
        [] { return ollama::fetch_recommended_ollama_models(); });
    if (!models) {
        log::warn(ollama::kOllamaLogTarget,
                  "Failed to load recommended Ollama models on command thread: {}", models.error());
        return ollama::serialize_ollama_model_list(ollama::builtin_recommended_ollama_models());
    }
    return ollama::serialize_ollama_model_list(*models);
}

}  // namespace

// Folds a failure into a default status after logging it. A caller therefore cannot tell a failed
// check from an Ollama that is absent; only the log shows the difference.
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

// Takes just the thread starter and not the whole RefineApp, so a caller can use it with nothing
// else at hand.
std::expected<void, std::string> start_ollama_serve(const ThreadStarter& start) {
    return run_on_command_thread<void>(start, "start-ollama-serve", kOllamaFamily,
                                       [] { return ollama::spawn_ollama_serve(); });
}

std::expected<void, std::string> register_refine_commands(platform::CommandDispatcher& dispatcher,
                                                          RefineApp& app) {
    // Entries are collected first and handed over together at the end, so the result of
    // add_commands is the single outcome of registration.
    frame::CommandTable commands;
    commands.push_back(frame::declared_entry<declared::check_ollama_status>(
        [&app](const CommandCall&) -> CommandResult {
            return ollama::serialize_ollama_status(check_ollama_status(app));
        }));
    commands.push_back(plain(app, declared::install_ollama, kOllamaFamily, [](RefineApp& app) {
        return ollama::run_ollama_install(app.events, ollama::ollama_install_config());
    }));
    commands.push_back(with_text(app, declared::pull_ollama_model, kOllamaFamily,
                                 [](RefineApp& app, const std::string& name) {
                                     // The null cancel flag means a pull started by this command
                                     // has no flag to stop it. The refine install calls the same
                                     // function with a real flag.
                                     return ollama::pull_ollama_model_with_progress(
                                         app.events, name, nullptr, app.ollama_limits);
                                 }));
    commands.push_back(with_text(app, declared::delete_ollama_model, kOllamaFamily,
                                 [](RefineApp& app, const std::string& name) {
                                     return ollama::ollama_delete_model(name, app.ollama_limits);
                                 }));
    commands.push_back(frame::declared_entry<declared::get_recommended_ollama_models>(
        [&app](const CommandCall&) -> CommandResult { return recommended_ollama_models(app); }));
    commands.push_back(frame::declared_entry<declared::start_ollama_serve>(
        [&app](const CommandCall&) { return answer(start_ollama_serve(app.start_thread)); }));
    commands.push_back(frame::declared_entry<declared::get_refine_model_catalog>(
        [&app](const CommandCall&) { return refine_catalog(app); }));
    // select_refine_model is passed as the body itself, so its parameters must stay in the order
    // app, provider id, model id. The same function ends a successful install.
    commands.push_back(
        with_provider_model(app, declared::set_refine_model_selection, select_refine_model));
    commands.push_back(frame::declared_entry<declared::install_refine_model>(
        [&app](const CommandCall& call) { return install_refine_model(app, call); }));
    commands.push_back(
        with_provider_model(app, declared::delete_refine_model, delete_refine_model));
    commands.push_back(frame::declared_entry<declared::get_active_refine_installs>(
        [](const CommandCall&) -> CommandResult {
            // Read directly in the handler, with no command thread and no app: the list of running
            // installs is reached without either.
            return nlohmann::ordered_json(get_active_refine_installs());
        }));
    commands.push_back(frame::declared_entry<declared::cancel_refine_model_install>(
        [&app](const CommandCall& call) -> CommandResult {
            auto id = argument<std::string>(declared::cancel_refine_model_install, call, 0);
            if (!id) {
                return std::unexpected(id.error());
            }
            // Nothing the call may report is looked at, so the page gets null whether or not an
            // install with this id was running. The install's own command still answers
            // separately, with the cancelled error if it stopped for that reason.
            cancel_refine_model_install(app.events, *id);
            return nlohmann::ordered_json(nullptr);
        }));
    return frame::add_commands(dispatcher, std::move(commands));
}

}  // namespace wim_dax::llm::refine_models
