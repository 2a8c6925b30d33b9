#include "app/setup.h"
#include "app/command_registration.h"
#include "app/speech_output_setup.h"

#include <memory>
#include <vector>

#include "actions/dictation/transcription_coordinator.h"
#include "app/app_commands.h"
#include "app/asset_server_start.h"
#include "app/audio_commands_setup.h"
#include "app/browser_address_setup.h"
#include "app/convo_setup.h"
#include "app/core_managers.h"
#include "app/correction_commands_setup.h"
#include "app/detail_windows.h"
#include "app/dictation_pipeline_setup.h"
#include "app/dictation_setup.h"
#include "app/file_transcription_setup.h"
#include "app/history_commands_setup.h"
#include "app/http_api_app.h"
#include "app/local_llm_runtime.h"
#include "app/log_targets.h"
#include "app/main_window.h"
#include "app/meeting_commands_setup.h"
#include "app/meetings/meeting_recovery.h"
#include "app/ocr_models_setup.h"
#include "app/outliving.h"
#include "app/overlay_setup.h"
#include "app/overlay_tray_commands.h"
#include "app/plugin_commands_setup.h"
#include "app/portal_routes.h"
#include "app/reader_audio_setup.h"
#include "app/reader_setup.h"
#include "app/setting_commands_setup.h"
#include "app/shortcut_setup.h"
#include "app/signal_handle.h"
#include "app/speech_asset_setup.h"
#include "app/startup_tasks.h"
#include "app/telemetry.h"
#include "app/thread_start.h"
#include "app/tray.h"
#include "app/tts_commands_setup.h"
#include "app/window_events.h"
#include "app/write_rule_commands_setup.h"
#include "commands/application/application_commands.h"
#include "commands/external_storage/external_storage_commands.h"
#include "commands/initialization/initialization_commands.h"
#include "commands/installed_apps/installed_app_commands.h"
#include "commands/model_platform/model_command_surface.h"
#include "commands/relaunch/relaunch_commands.h"
#include "core/secrets/loopback_token.h"
#include "core/secrets/secrets.h"
#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "file_transcription/watch_folder_manager.h"
#include "http_api/api_commands/http_api_command_table.h"
#include "http_api/http_api_server.h"
#include "llm/refine_models/refine_commands.h"
#include "meeting_capture/meeting_manager.h"
#include "models/external_model_storage.h"
#include "models/external_storage_refresh.h"
#include "models/local_llm_server.h"
#include "models/model_manager.h"
#include "models/speech_services.h"
#include "models/transcription_control.h"
#include "overlay/overlay_window.h"
#include "platform/autostart/autostart.h"
#include "platform/input_synthesis/virtual_keyboard_input_synthesis.h"
#include "platform/log/file_log_level.h"
#include "platform/log/log.h"
#include "platform/session/routes.h"
#include "platform/tasks/task_runtime.h"
#include "post_processing/preview_manager.h"
#include "settings/settings_service.h"
#include "story_studio/commands/story_studio_commands.h"
#include "story_studio/render_queue.h"
#include "stt/transcription_manager.h"

namespace wim_dax::app {
namespace {

std::shared_ptr<settings::SettingsService> create_settings_service(
    const shell::AppHandle& app, std::shared_ptr<secrets::SecretStore> store) {
    auto token = std::make_shared<core::LoopbackToken>(*store);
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

// Follows drives coming and going with what the managers list and select; stopped at shutdown.
void start_external_storage_watcher(const shell::AppHandle& app,
                                    std::shared_ptr<models::LocalLlmServer> local_llm) {
    models::external_model_storage_watcher_thread({
        .settings = app->try_state<settings::SettingsService>().get(),
        .events = &app->events(),
        .models = app->try_state<models::ModelManager>(),
        .transcription = app->try_state<models::TranscriptionControl>(),
        .local_llm = std::move(local_llm),
    });
}

// The application's own commands go to the dispatcher the builder routes to, when there is one.
void register_commands(const shell::AppHandle& app) {
    if (const auto dispatcher = app->try_state<platform::CommandDispatcher>()) {
        report_registration("application", register_app_commands(app, *dispatcher));
        report_registration("detail view", register_detail_view_commands(app, *dispatcher));
        report_registration("plugin", register_app_plugin_commands(app, *dispatcher));
        report_registration("relaunch",
                            commands::relaunch::register_relaunch_commands(*dispatcher));
        report_registration("installed-application",
                            commands::installed_apps::register_installed_app_commands(*dispatcher));
        report_registration(
            "initialization",
            commands::initialization::register_initialization_commands(
                *dispatcher, app->try_state<input_synthesis::InputSynthesisState>()));
    }
}

// The model and refine-model commands need the managers, so they join the dispatcher once
// those exist.
void register_manager_commands(const shell::AppHandle& app,
                               std::shared_ptr<secrets::SecretStore> secrets,
                               const std::shared_ptr<LocalLlmRuntime>& local_llm) {
    const auto dispatcher = app->try_state<platform::CommandDispatcher>();
    const auto settings = app->try_state<settings::SettingsService>();
    if (!dispatcher || !settings) {
        return;
    }
    const models::ModelServices services{
        .settings = settings.get(),
        .events = &app->events(),
        .models = app->try_state<models::ModelManager>(),
        .transcription = app->try_state<models::TranscriptionControl>(),
        .tts = app->try_state<models::TtsManager>(),
        .local_llm = local_llm_server(local_llm),
        .secrets = secrets,
        .pending_render_use = story_studio::pending_render_use()};
    register_setting_commands(app, *dispatcher, std::move(secrets), services);
    register_audio_device_commands(app, *dispatcher);
    register_convo_commands(app, *dispatcher);
    report_registration("external storage",
                        commands::external_storage::register_external_storage_commands(
                            *dispatcher, {.storage = services,
                                          .dialogs = app->try_state<dialogs::Dialogs>(),
                                          .opener = app->try_state<opener::Opener>(),
                                          .runtime = app->try_state<tasks::TaskRuntime>()}));
    report_registration("model",
                        commands::model_platform::register_model_commands(*dispatcher, services));
    register_reader_document_commands(app, *dispatcher, services.secrets, local_llm);
    register_reader_audio_setup(app, *dispatcher);
    register_tts_commands_setup(app, *dispatcher);
    report_registration("story studio",
                        story_studio::register_story_studio_commands(*dispatcher, app));
    auto refine = outliving(
        std::make_shared<llm::refine_models::RefineApp>(llm::refine_models::RefineApp{
            .events = app->events(), .settings = *settings, .local_llm = local_llm->server}),
        {settings, local_llm});
    app->manage(refine);
    report_registration("refine-model",
                        llm::refine_models::register_refine_commands(*dispatcher, *refine));
}

std::expected<std::unique_ptr<input_synthesis::InputSynthesis>, std::string> no_input_synthesis() {
    return std::unexpected("There is no display to send keys to.");
}

// The key synthesis of the session's route.
// The compositor's virtual keyboard where it offers one; otherwise XTest on X11, and on other
// Wayland desktops the portal's remote desktop (or the clipboard alone without it).
input_synthesis::InputSynthesisFactory route_input_synthesis(shell::App& app,
                                                             platform::session::KeyRoute route) {
    using platform::session::KeyRoute;
    switch (route) {
        case KeyRoute::VirtualKeyboard:
            return input_synthesis::virtual_keyboard_input_synthesis_factory();
        case KeyRoute::XTest:
        case KeyRoute::DesktopPortal:
            return desktop_input_synthesis(app);
        case KeyRoute::None:
            break;
    }
    return no_input_synthesis;
}

void log_session_routes() {
    namespace session = platform::session;
    const session::Session& current = session::current_session();
    const session::Routes& routes = session::current_routes();
    log::info(kRootLogTarget,
              "Desktop session: {} on {} ({}); clipboard {}, keys {}, shortcuts {}, front app {}",
              session::session_kind_name(current.kind),
              current.compositor.empty() ? "an unnamed compositor" : current.compositor,
              session::compositor_family_name(current.family),
              session::route_name(routes.clipboard), session::route_name(routes.keys),
              session::route_name(routes.shortcuts), session::route_name(routes.front_app));
    if (!current.probe_error.empty())
        log::warn(kRootLogTarget, "The compositor's protocols could not be listed: {}",
                  current.probe_error);
}

// A seat that gains its first keyboard makes every client bind one anew, and keys sent meanwhile
// are lost: the virtual keyboard joins the seat at start, long before the first paste.
void join_seat_early(input_synthesis::InputSynthesisState& synthesis) {
    if (auto keyboard = synthesis.lock(); !keyboard)
        log::warn(kRootLogTarget, "The virtual keyboard could not join the seat: {}",
                  keyboard.error());
}

// Brings the login item in line with the settings; the outcome is not reported.
void sync_start_at_login(const shell::App& app, const settings::AppSettings& settings) {
    const auto autostart = app.try_state<autostart::Autostart>();
    if (!autostart) {
        return;
    }
    (void)(settings.autostart_enabled ? autostart->enable() : autostart->disable());
}

}  // namespace

std::uint8_t file_log_filter_for(settings::LogLevel level, bool debug) {
    return debug ? static_cast<std::uint8_t>(log::Level::Trace)
                 : commands::application::file_log_filter(level);
}

std::expected<void, std::string> setup_app(const shell::AppHandle& app, SetupFlags flags) {
    const auto visible = std::make_shared<MainWindowVisibleFlag>();
    app->manage(visible);
    app->manage(std::make_shared<tasks::TaskRuntime>());
    const bool desktop = dynamic_cast<shell::NoWindows*>(&app->windows()) == nullptr;
    if (desktop)
        log_session_routes();
    const auto keys = platform::session::current_routes().keys;
    const auto synthesis = std::make_shared<input_synthesis::InputSynthesisState>(
        desktop ? route_input_synthesis(*app, keys) : no_input_synthesis);
    app->manage(synthesis);
    if (desktop && keys == platform::session::KeyRoute::VirtualKeyboard)
        join_seat_early(*synthesis);

    const auto secrets = core::secret_store();
    const auto settings_service = create_settings_service(app, secrets);
    if (const auto unreadable = settings_service->unreadable_file()) {
        return std::unexpected(*unreadable);
    }
    const auto settings = settings_service->get_settings();
    const bool should_hide = settings.start_hidden || flags.start_hidden || flags.dictation_launch;
    const bool tray_wanted = settings.show_tray_icon && !flags.no_tray;
    // Created hidden when a tray is wanted; shown once the tray turns out not to exist.
    const bool create_hidden = should_hide && (tray_wanted || flags.dictation_launch);

    usage_analytics_enabled.store(settings.enable_usage_analytics, std::memory_order_release);
    start_usage_metrics_worker("app_launch");

    if (!desktop) {
        log::info(kRootLogTarget,
                  "Running headless: there is no display (or --headless was given), so no "
                  "windows, web views or tray are created");
    }

    const auto origin = start_asset_server(app);
    if (!origin) {
        return std::unexpected(origin.error());
    }
    const auto webview_dir = core::portable_data_dir().transform(
        [](const std::filesystem::path& dir) { return dir / "webview"; });
    register_detail_windows(app, {*origin + std::string(kDetailPagePath), webview_dir});
    register_commands(app);
    app->windows().set_event_handler(
        [weak = std::weak_ptr<shell::App>(app)](shell::WindowEvent& event) {
            if (const auto app = weak.lock()) {
                on_window_event(app, event);
            }
        });
    if (auto created = create_main_window(app, *origin, create_hidden, webview_dir); !created) {
        return created;
    }
    if (!create_hidden) {
        visible->visible.store(true, std::memory_order_release);
    }

    log::file_log_level.store(file_log_filter_for(settings.log_level, flags.debug));

    if (auto coordinator = create_transcription_coordinator(app); !coordinator) {
        log::error(kRootLogTarget, "Failed to start the transcription coordinator: {}",
                   coordinator.error());
    }
    app->manage(std::make_shared<post_processing::PreviewManager>());

    if (auto prepared = core::prepare_model_storage_layout(); !prepared) {
        log::error(kRootLogTarget, "Failed to prepare model storage layout: {}", prepared.error());
        return std::unexpected(prepared.error());
    }
    // The managers find models on a connected drive through the stored record.
    core::store_model_storage_roots(models::compute_external_model_storage_status(settings));
    start_ocr_models(app, settings_service, secrets);
    if (auto corrections = open_correction_store(app, desktop); !corrections) {
        return corrections;
    }
    if (auto managers = create_core_managers(app, settings_service, secrets); !managers) {
        log::error(kRootLogTarget, "Core initialization failed: {}", managers.error());
        return managers;
    }
    create_service_managers(app, settings, secrets);
    const auto http_slot = std::make_shared<http_api::HttpApiServerSlot>(
        app->events(), http_api_route_state(app, manage_correction_routes(app)));
    app->manage(http_slot);
    if (const auto dispatcher = app->try_state<platform::CommandDispatcher>()) {
        report_registration("local API",
                            http_api::api_commands::register_http_api_commands(
                                *dispatcher, {.settings = *settings_service,
                                              .token = *app->try_state<core::LoopbackToken>(),
                                              .server = *http_slot}));
    }
    app->manage(std::make_shared<meeting_capture::MeetingCaptureManager>());
    spawn_detached_or_stop({}, [app] { recover_interrupted_meetings(app); });

    register_settings_changed_listener(
        app, app->try_state<file_transcription::WatchFolderManager>(), http_slot);
    support_browser_addresses(app);
    if (settings.http_api_enabled) {
        spawn_task(*app, [http_slot, port = settings.http_api_port] {
            http_api::start_server(*http_slot, port);
        });
    }
    prewarm_stt_model_at_startup(settings_service->get_settings(),
                                 *app->try_state<models::ModelManager>(),
                                 *app->try_state<stt::TranscriptionManager>());
    start_speech_asset_provisioning(app);
    const auto local_llm = std::make_shared<LocalLlmRuntime>();
    app->manage(local_llm);
    start_external_storage_watcher(app, local_llm_server(local_llm));
    register_manager_commands(app, secrets, local_llm);
    register_dictation_pipeline_parts(app, secrets, local_llm);
    if (const auto dispatcher = app->try_state<platform::CommandDispatcher>()) {
        register_write_rule_commands(app, *dispatcher);
        register_history_commands(app, *dispatcher);
        register_meeting_commands(app, *dispatcher);
        register_correction_commands(app, *dispatcher);
        register_ocr_model_commands(app, *dispatcher);
        register_file_transcription_commands(app, *dispatcher);
    }

    register_signal_remote_control(app, std::move(flags.remote_control_signals));
    start_global_shortcuts(app, desktop);

    bool tray_made = false;
    if (desktop) {
        tray_made = build_tray(app);
        if (!settings.show_tray_icon) {
            set_tray_visibility(app, false);
        }
    }
    register_model_state_listener(app, rebuild_tray_menu);
    sync_start_at_login(*app, settings_service->get_settings());

    const auto current = settings_service->get_settings();
    spawn_task(*app, [app, current, secrets] { autostart_ollama(app, current, secrets); });
    local_llm->start_prewarm(current);

    if (flags.no_tray && desktop) {
        set_tray_visibility(app, false);
    }

    // A desktop's tray counts once it was made: a window hidden with no tray to bring it back
    // could never be reached. Without a desktop there is no window either way.
    const bool tray_available = tray_wanted && (!desktop || tray_made);
    const bool hide_main_window = should_hide && (tray_available || flags.dictation_launch);
    log::info(kRootLogTarget,
              "Startup main window decision: should_hide={}, should_force_show={}, "
              "tray_available={}, settings.start_hidden={}, cli.start_hidden={}, "
              "settings.show_tray_icon={}, cli.no_tray={}, dictation_launch={}",
              should_hide, false, tray_available, settings.start_hidden, flags.start_hidden,
              settings.show_tray_icon, flags.no_tray, flags.dictation_launch);
    if (!hide_main_window) {
        visible->visible.store(true, std::memory_order_release);
    }
    if (create_hidden && !hide_main_window) {
        show_main_window_now(app);
    }
    register_recording_overlay(app, *origin + std::string(overlay::kOverlayPagePath));
    if (const auto dispatcher = app->try_state<platform::CommandDispatcher>()) {
        register_overlay_tray_commands(app, *dispatcher);
    }
    create_overlay_after_delay(app);
    if (const auto dispatcher = app->try_state<platform::CommandDispatcher>()) {
        return check_command_registrations(*dispatcher);
    }
    return {};
}

}  // namespace wim_dax::app
