#include "app/setup.h"

#include <memory>
#include <vector>

#include "app/log_targets.h"
#include "app/main_window.h"
#include "app/meetings/meeting_recovery.h"
#include "app/meetings/meeting_session.h"
#include "app/secrets/loopback_token.h"
#include "app/secrets/secrets.h"
#include "app/signal_handle.h"
#include "app/storage/model_storage_roots.h"
#include "app/storage/storage_paths.h"
#include "app/telemetry.h"
#include "app/thread_start.h"
#include "history/history_manager.h"
#include "history/task_runner.h"
#include "llm/local_llm/local_llm_prewarm.h"
#include "llm/local_llm/local_llm_server.h"
#include "llm/refine_models/ollama_autostart.h"
#include "models/external_model_storage.h"
#include "models/external_storage_refresh.h"
#include "models/model_manager.h"
#include "models/transcription_control.h"
#include "platform/logging/file_log_level.h"
#include "platform/logging/log.h"
#include "settings/settings_service.h"

namespace wim_dax::app {
namespace {

// `object` as shared state that keeps `dependencies` alive until it is gone itself, whatever
// order the state is released in.
template <typename T>
std::shared_ptr<T> outliving(std::shared_ptr<T> object,
                             std::vector<std::shared_ptr<const void>> dependencies) {
    struct Holder {
        std::vector<std::shared_ptr<const void>> dependencies;
        std::shared_ptr<T> object;  // released first
    };
    T* raw = object.get();
    auto holder = std::make_shared<Holder>(Holder{std::move(dependencies), std::move(object)});
    return std::shared_ptr<T>(std::move(holder), raw);
}

std::shared_ptr<settings::SettingsService> create_settings_service(
    const shell::AppHandle& app, std::shared_ptr<secrets::SecretStore> store) {
    auto token = std::make_shared<LoopbackToken>(*store);
    app->manage(token);
    auto service =
        outliving(std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
                      .store_path = settings::default_settings_store_path,
                      .secrets = store,
                      .loopback_token = token.get(),
                      .events = &app->events(),
                  }),
                  {token});
    app->manage(service);
    return service;
}

// The managers that later steps build on; a failure ends start-up, and the managers made
// before it are released again.
std::expected<void, std::string> create_core_managers(
    const shell::AppHandle& app, const std::shared_ptr<settings::SettingsService>& settings,
    std::shared_ptr<secrets::SecretStore> store) {
    auto models = models::ModelManager::create(
        {.settings = settings.get(),
         .events = &app->events(),
         .stt_services = models::default_stt_model_services(std::move(store))});
    if (!models) {
        return std::unexpected("Failed to initialize model manager: " + models.error());
    }
    auto manager = outliving(std::move(*models), {settings});
    // Until the transcription manager holds models, dictation's model is kept in this slot.
    std::shared_ptr<models::TranscriptionControl> transcription =
        std::make_shared<models::ModelSlotTranscription>(manager, app->events());
    auto tasks = std::make_shared<history::ThreadTaskRunner>();
    auto history = history::HistoryManager::create(
        {.settings = settings.get(), .events = &app->events(), .tasks = tasks.get()});
    if (!history) {
        return std::unexpected("Failed to initialize history manager: " + history.error());
    }
    app->manage(std::move(manager));
    app->manage(std::move(transcription));
    app->manage(outliving(std::make_shared<history::HistoryManager>(std::move(*history)),
                          {settings, tasks}));
    return {};
}

// The local model server with its start-up load. At exit the server is shut down first, so a
// load under way ends at once, then the load's thread is joined.
struct LocalLlmRuntime {
    explicit LocalLlmRuntime(const settings::AppSettings& settings) : prewarm(settings, server) {}
    ~LocalLlmRuntime() { server.shutdown(); }

    llm::local_llm::LocalLlmServer server;
    llm::local_llm::LocalLlmPrewarm prewarm;
};

// Follows drives coming and going with what the managers list and select; stopped at shutdown.
void start_external_storage_watcher(const shell::AppHandle& app) {
    models::external_model_storage_watcher_thread({
        .settings = app->try_state<settings::SettingsService>().get(),
        .events = &app->events(),
        .models = app->try_state<models::ModelManager>(),
        .transcription = app->try_state<models::TranscriptionControl>(),
    });
}

}  // namespace

std::uint8_t file_log_filter_for(settings::LogLevel level, bool debug) {
    if (debug) {
        return 5;
    }
    switch (level) {
        case settings::LogLevel::Trace:
            return 5;
        case settings::LogLevel::Debug:
            return 4;
        case settings::LogLevel::Info:
            return 3;
        case settings::LogLevel::Warn:
            return 2;
        case settings::LogLevel::Error:
            return 1;
    }
    return 4;
}

std::expected<void, std::string> setup_app(const shell::AppHandle& app, SetupFlags flags) {
    const auto visible = std::make_shared<MainWindowVisibleFlag>();
    app->manage(visible);

    const auto secrets = secret_store();
    const auto settings_service = create_settings_service(app, secrets);
    const auto settings = settings_service->get_settings();
    const bool should_hide = settings.start_hidden || flags.start_hidden;
    const bool tray_available = settings.show_tray_icon && !flags.no_tray;
    const bool hide_main_window = should_hide && tray_available;

    usage_analytics_enabled.store(settings.enable_usage_analytics, std::memory_order_release);
    start_usage_metrics_worker("app_launch");

    log::info(kRootLogTarget,
              "Running headless: there is no desktop shell yet, so no windows, web views or tray "
              "are created");

    log::file_log_level.store(file_log_filter_for(settings.log_level, flags.debug));

    if (auto prepared = prepare_model_storage_layout(); !prepared) {
        log::error(kRootLogTarget, "Failed to prepare model storage layout: {}", prepared.error());
        return std::unexpected(prepared.error());
    }
    // The managers find models on a connected drive through the stored record.
    store_model_storage_roots(models::compute_external_model_storage_status(settings));
    if (auto managers = create_core_managers(app, settings_service, secrets); !managers) {
        log::error(kRootLogTarget, "Core initialization failed: {}", managers.error());
        return managers;
    }
    start_external_storage_watcher(app);

    app->manage(std::make_shared<LocalLlmRuntime>(settings_service->get_settings()));
    app->manage(
        std::make_shared<llm::refine_models::OllamaAutostart>(settings_service->get_settings()));
    app->manage(std::make_shared<MeetingCaptureManager>());
    spawn_detached_or_stop({}, [app] { recover_interrupted_meetings(app); });

    register_signal_remote_control(app);

    log::info(kRootLogTarget,
              "Startup main window decision: should_hide={}, should_force_show={}, "
              "tray_available={}, settings.start_hidden={}, cli.start_hidden={}, "
              "settings.show_tray_icon={}, cli.no_tray={}",
              should_hide, false, tray_available, settings.start_hidden, flags.start_hidden,
              settings.show_tray_icon, flags.no_tray);
    if (!hide_main_window) {
        visible->visible.store(true, std::memory_order_release);
    }
    return {};
}

}  // namespace wim_dax::app
