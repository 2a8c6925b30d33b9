/*
 * Registers the Reader's document commands together with the settings, secrets and language-model
 * clients their text transforms use. The services and the provider context live in one shared
 * object, which is tied to the local model runtime and the task runtime, then kept in the
 * application's state. Without settings or a task runtime, nothing is registered.
 */
#include "app/reader_setup.h"

#include "actions/llm_providers.h"
#include "app/command_registration.h"
#include "app/outliving.h"
#include "platform/tasks/task_runtime.h"
#include "reader/reader_commands.h"
#include "settings/settings_service.h"

namespace wim_dax::app {
namespace {

// The transforms' services and the provider context their client points into.
struct ReaderCommandParts {
    // Declared before `services` and so destroyed after it, because the client in `services` is
    // built with this member's address.
    llm::LlmAppContext llm_context;
    reader::ReaderTransformServices services;
};

}  // namespace

void register_reader_document_commands(const shell::AppHandle& app,
                                       platform::CommandDispatcher& dispatcher,
                                       std::shared_ptr<secrets::SecretStore> secrets,
                                       const std::shared_ptr<LocalLlmRuntime>& local_llm) {
    const auto settings = app->try_state<settings::SettingsService>();
    const auto runtime = app->try_state<tasks::TaskRuntime>();
    if (!settings || !runtime) {
        return;
    }
    auto parts = std::make_shared<ReaderCommandParts>();
    // `local_llm` is dereferenced without a check, so callers must pass a runtime.
    parts->llm_context.local_llm = &local_llm->server;
    parts->services = {.settings = settings,
                       .llm = std::make_shared<actions::ProviderLlmClient>(&parts->llm_context),
                       .platform_llm = std::make_shared<actions::BridgePlatformLanguageModel>(),
                       .secrets = std::move(secrets),
                       .runtime = runtime.get()};
    // `parts` holds only plain pointers to the server and the task runtime, so their owners are
    // passed along to be kept with it.
    auto held = outliving(std::move(parts), {local_llm, runtime});
    app->manage(held);
    // The local API's transform route sends text the same way.
    app->manage(std::shared_ptr<reader::ReaderTransformServices>(held, &held->services));
    report_registration("Reader document",
                        reader::register_reader_commands(dispatcher, held->services));
}

}  // namespace wim_dax::app
