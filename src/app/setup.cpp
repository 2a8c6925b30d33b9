/*
 * Starts the application from a table of phases, each a list of small functions that share one
 * StartupContext. Control enters at setup_app, which fills the context with the known facts and
 * gives it to the phase runner with the table. A step leaves its results in the context or in the
 * application state, where later steps look them up, so the order of the table is a dependency
 * order: settings before pages, managers before the commands that use them, the tray before the
 * decision about the main window. A step reports failure as text in its return value, and the
 * table says whether the program can go on without it.
 */
#include "app/setup.h"
#include "app/command_registration.h"
#include "app/speech_output_setup.h"
#include "app/startup_phases.h"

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
#include "app/process_age.h"
#include "app/reader_audio_setup.h"
#include "app/reader_setup.h"
#include "app/setting_commands_setup.h"
#include "app/shortcut_setup.h"
#include "app/signal_handle.h"
#include "app/speech_asset_setup.h"
#include "app/startup_tasks.h"
#include "app/still_running_notice.h"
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
#include "core/storage/storage_paths.h"
#include "file_transcription/watch_folder_manager.h"
#include "http_api/api_commands/http_api_command_table.h"
#include "http_api/http_api_server.h"
#include "llm/refine_models/llm_folder_watch.h"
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
#include "settings/app_settings.h"
#include "settings/settings_service.h"
#include "story_studio/commands/story_studio_commands.h"
#include "story_studio/render_queue.h"
#include "stt/transcription_manager.h"

namespace wim_dax::app {
namespace {

// Makes the loopback token and the settings service in that order, and puts both in the
// application state.
std::shared_ptr<settings::SettingsService> create_settings_service(
    const shell::AppHandle& app, std::shared_ptr<secrets::SecretStore> store) {
    auto token = std::make_shared<core::LoopbackToken>(*store);
    // register_local_api takes the token from the state later and dereferences it, so it must be
    // stored here and not only handed to the service.
    app->manage(token);
    // The options carry the token as a bare pointer, which owns nothing. The token is therefore
    // passed to outliving beside the service.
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
    // The settings and the events go in as bare pointers that stay valid through the application's
    // state. The two managers are looked up once, at this call, so the managers phase must have
    // run before.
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
    // Runs in the pages phase, before any manager exists. Only commands that need nothing but the
    // application, the start-up report and the key synthesis belong here; the others join in
    // register_manager_commands.
    if (const auto dispatcher = app->try_state<platform::CommandDispatcher>()) {
        report_registration("application", register_app_commands(app, *dispatcher));
        report_registration(
            "start-up", register_startup_commands(*dispatcher, app->try_state<StartupReport>()));
        report_registration("detail view", register_detail_view_commands(app, *dispatcher));
        report_registration("plugin", register_app_plugin_commands(app, *dispatcher));
        report_registration("relaunch",
                            commands::relaunch::register_relaunch_commands(*dispatcher));
        report_registration("installed-application",
                            commands::installed_apps::register_installed_app_commands(*dispatcher));
        // The synthesis state was stored in the shell phase, also without a desktop, so the lookup
        // finds one in either case.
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
    // Needs the managers in the state and a local_llm that is not null, since its server is
    // dereferenced further down. start_model_assets makes that object one step earlier.
    const auto dispatcher = app->try_state<platform::CommandDispatcher>();
    const auto settings = app->try_state<settings::SettingsService>();
    // Without a dispatcher or settings nothing below happens: no command is registered, and
    // neither the refine services nor the folder watch are stored.
    if (!dispatcher || !settings) {
        return;
    }
    // One set of services for all the model commands. The lookups happen here once, so a manager
    // stored after this point would not be seen by them.
    const models::ModelServices services{
        .settings = settings.get(),
        .events = &app->events(),
        .models = app->try_state<models::ModelManager>(),
        .transcription = app->try_state<models::TranscriptionControl>(),
        .tts = app->try_state<models::TtsManager>(),
        .local_llm = local_llm_server(local_llm),
        .secrets = secrets,
        .pending_render_use = story_studio::pending_render_use()};
    // The services go in by value, so this set stays usable for the calls below. The secrets
    // parameter is given away here, which is why the reader commands take the store from the set.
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
    // The refine services refer to the settings and to the server inside local_llm without owning
    // them, so both owners are handed to outliving with the object.
    auto refine = outliving(
        std::make_shared<llm::refine_models::RefineApp>(llm::refine_models::RefineApp{
            .events = app->events(), .settings = *settings, .local_llm = local_llm->server}),
        {settings, local_llm});
    // Stored before the commands are registered on it at the end: the handlers need the object
    // after this function has dropped its own pointer.
    app->manage(refine);
    // Without the watch the pages still read the catalogue again when they get the focus.
    if (auto watch = llm::refine_models::watch_llm_folder(app->events())) {
        // The watch is moved into the application state so that it lasts beyond this block; a
        // local one would end with it.
        app->manage(std::make_shared<llm::refine_models::LlmFolderWatch>(std::move(*watch)));
    } else {
        log::warn(kRootLogTarget, "Failed to watch the local LLM folder: {}", watch.error());
    }
    report_registration("refine-model",
                        llm::refine_models::register_refine_commands(*dispatcher, *refine));
}

// A factory that makes nothing and answers with the reason. With it the synthesis state can exist
// without a display, and whoever asks for keys gets an error to handle instead of finding no
// state.
std::expected<std::unique_ptr<input_synthesis::InputSynthesis>, std::string> no_input_synthesis() {
    return std::unexpected("There is no display to send keys to.");
}

// The key synthesis of the session's route.
// The compositor's virtual keyboard where it offers one; otherwise XTest on X11, and on other
// Wayland desktops the portal's remote desktop (or the clipboard alone without it).
input_synthesis::InputSynthesisFactory route_input_synthesis(shell::App& app,
                                                             platform::session::KeyRoute route) {
    using platform::session::KeyRoute;
    // The cases name every route they know and there is no default, so a compiler that checks enum
    // switches can point here when a route is added.
    switch (route) {
        case KeyRoute::VirtualKeyboard:
            return input_synthesis::virtual_keyboard_input_synthesis_factory();
        // Both routes share one factory; it receives the application because the choice between
        // them is not passed on.
        case KeyRoute::XTest:
        case KeyRoute::DesktopPortal:
            return desktop_input_synthesis(app);
        case KeyRoute::None:
            break;
    }
    // Returns the function itself as the factory; it is not called here.
    return no_input_synthesis;
}

// Writes the session and the chosen route for each job in one line, so that a report of failing
// keys or clipboard shows which path was taken. Called only with a desktop.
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
    // A failed probe leaves the routes above in force; this warning explains why they may differ
    // from what the compositor could offer.
    if (!current.probe_error.empty())
        log::warn(kRootLogTarget, "The compositor's protocols could not be listed: {}",
                  current.probe_error);
}

// A seat that gains its first keyboard makes every client bind one anew, and keys sent meanwhile
// are lost: the virtual keyboard joins the seat at start, long before the first paste.
void join_seat_early(input_synthesis::InputSynthesisState& synthesis) {
    // The lock is taken for its effect alone and given back at the end of the statement. A failure
    // is only logged: the start goes on, and a later paste asks the state again.
    if (auto keyboard = synthesis.lock(); !keyboard)
        log::warn(kRootLogTarget, "The virtual keyboard could not join the seat: {}",
                  keyboard.error());
}

// A start the person did not ask to see (the login entry's --start-hidden, a dictation command's
// launch) keeps the window hidden even without a tray: a new window would take the focus on
// desktops that focus every new one.
bool hidden_without_tray(const SetupFlags& flags) {
    // The start_hidden of the settings is left out on purpose of the rule: a window hidden by the
    // setting alone comes up when there is no tray, while one hidden by a flag stays hidden.
    return flags.start_hidden || flags.dictation_launch;
}

}  // namespace

// What the services of one start share: the facts known before it and what earlier services
// made for later ones.
struct StartupContext {
    shell::AppHandle app;
    SetupFlags flags;
    bool desktop = false;
    std::shared_ptr<StartupReport> report;
    std::shared_ptr<MainWindowVisibleFlag> visible;
    std::shared_ptr<secrets::SecretStore> secrets;
    std::shared_ptr<settings::SettingsService> settings_service;
    // A snapshot. Steps that need the present value, such as the login item or the language
    // models, ask the settings service again.
    settings::AppSettings settings;  // as read once the store was opened
    // The wish to start hidden, from the settings or the flags. Whether the window does stay
    // hidden is settled in the window phase, when the tray's fate is known.
    bool should_hide = false;
    bool tray_wanted = false;
    // Created hidden when a tray is wanted; shown once the tray turns out not to exist.
    bool create_hidden = false;
    // Filled by serve_pages; the detail windows, the main window and the overlay build their
    // addresses from it, so they come later.
    std::string origin;  // of the asset server
    // Empty unless the program runs with a portable data folder.
    std::optional<std::filesystem::path> webview_dir;
    std::shared_ptr<http_api::HttpApiServerSlot> http_slot;
    // Null until start_model_assets; the command families and the language models use it after
    // that.
    std::shared_ptr<LocalLlmRuntime> local_llm;
    // Stays false without a desktop and when building the tray failed.
    bool tray_made = false;
};

namespace {

using Started = std::expected<void, std::string>;

// Stores what later steps look up by type: the start-up commands need the report, and tasks need
// the runtime. That is why this step is the very first.
Started register_shell_state(StartupContext& c) {
    c.visible = std::make_shared<MainWindowVisibleFlag>();
    c.app->manage(c.visible);
    c.app->manage(c.report);
    c.app->manage(std::make_shared<tasks::TaskRuntime>());
    return {};
}

Started start_key_synthesis(StartupContext& c) {
    if (c.desktop)
        log_session_routes();
    const auto keys = platform::session::current_routes().keys;
    // A state is made in either case. Without a desktop it gets the factory that answers with an
    // error, whatever route the session reports.
    const auto synthesis = std::make_shared<input_synthesis::InputSynthesisState>(
        c.desktop ? route_input_synthesis(*c.app, keys) : no_input_synthesis);
    c.app->manage(synthesis);
    // Only this route has a keyboard that must join a seat; the other routes have nothing to
    // prepare.
    if (c.desktop && keys == platform::session::KeyRoute::VirtualKeyboard)
        join_seat_early(*synthesis);
    return {};
}

// Opens the secret store first, since the settings service and its token are built on it, and then
// derives the window and tray wishes from the settings and the flags.
Started open_settings(StartupContext& c) {
    c.secrets = core::secret_store();
    c.settings_service = create_settings_service(c.app, c.secrets);
    // Settings that exist but cannot be read end the start, before any step could act on values
    // the person did not choose.
    if (const auto unreadable = c.settings_service->unreadable_file()) {
        return std::unexpected(*unreadable);
    }
    c.settings = c.settings_service->get_settings();
    c.should_hide = c.settings.start_hidden || c.flags.start_hidden || c.flags.dictation_launch;
    c.tray_wanted = c.settings.show_tray_icon && !c.flags.no_tray;
    // With start_hidden set and the tray icon on, should_hide and tray_wanted are true and the
    // window is created hidden. Add --no-tray and tray_wanted turns false, no flag asks for
    // hiding, and the window is created visible. With --start-hidden instead of the setting it is
    // created hidden even then.
    c.create_hidden = c.should_hide && (c.tray_wanted || hidden_without_tray(c.flags));
    return {};
}

Started report_launch(StartupContext& c) {
    // The person's choice is stored before the worker starts, so that the launch metric can
    // already be held against it.
    usage_analytics_enabled.store(c.settings.enable_usage_analytics, std::memory_order_release);
    start_usage_metrics_worker("app_launch");
    if (!c.desktop) {
        log::info(kRootLogTarget,
                  "Running headless: there is no display (or --headless was given), so no "
                  "windows, web views or tray are created");
    }
    return {};
}

Started serve_pages(StartupContext& c) {
    auto origin = start_asset_server(c.app);
    if (!origin) {
        return std::unexpected(origin.error());
    }
    c.origin = std::move(*origin);
    return {};
}

Started register_windows(StartupContext& c) {
    // transform passes an empty result on, so without a portable folder webview_dir stays empty
    // too; otherwise it is the webview folder inside it.
    c.webview_dir = core::portable_data_dir().transform(
        [](const std::filesystem::path& dir) { return dir / "webview"; });
    register_detail_windows(c.app, {c.origin + std::string(kDetailPagePath), c.webview_dir});
    register_commands(c.app);
    // The window layer belongs to the application and keeps this handler. A strong handle in it
    // would keep the application alive through itself, so an event that arrives after its end is
    // dropped.
    c.app->windows().set_event_handler(
        [weak = std::weak_ptr<shell::App>(c.app)](shell::WindowEvent& event) {
            if (const auto app = weak.lock()) {
                on_window_event(app, event);
            }
        });
    return {};
}

// Creates the window hidden or visible as open_settings decided. An error goes on to the runner
// unchanged.
Started open_main_window(StartupContext& c) {
    if (auto created = create_main_window(c.app, c.origin, c.create_hidden, c.webview_dir);
        !created) {
        return created;
    }
    // The flag follows the window. For one created hidden it stays as it is until
    // show_main_window_as_decided has chosen.
    if (!c.create_hidden) {
        c.visible->visible.store(true, std::memory_order_release);
    }
    return {};
}

Started set_file_log_level(StartupContext& c) {
    log::file_log_level.store(file_log_filter_for(c.settings.log_level, c.flags.debug));
    return {};
}

Started start_coordinator(StartupContext& c) {
    return create_transcription_coordinator(c.app);
}

Started register_previews(StartupContext& c) {
    c.app->manage(std::make_shared<post_processing::PreviewManager>());
    return {};
}

Started prepare_model_folders(StartupContext&) {
    return core::prepare_model_storage_layout();
}

// The record is installed before the managers phase. Its result is dropped: a missing drive does
// not hold up the start.
Started start_model_drive_and_ocr(StartupContext& c) {
    // The managers find models on a connected drive through the stored record.
    (void)models::install_external_model_storage_status(c.settings);
    start_ocr_models(c.app, c.settings_service, c.secrets);
    return {};
}

Started open_corrections(StartupContext& c) {
    return open_correction_store(c.app, c.desktop);
}

Started start_core_managers(StartupContext& c) {
    return create_core_managers(c.app, c.settings_service, c.secrets);
}

Started start_service_managers(StartupContext& c) {
    create_service_managers(c.app, c.settings, c.secrets);
    return {};
}

// The slot is made even when the local API is switched off: the API commands and the settings
// listener need one to work on. A server is started in it by start_listeners, if the settings ask
// for one.
Started register_local_api(StartupContext& c) {
    c.http_slot = std::make_shared<http_api::HttpApiServerSlot>(
        c.app->events(), http_api_route_state(c.app, manage_correction_routes(c.app)));
    c.app->manage(c.http_slot);
    // The handlers get references to the settings, the token and the slot. The slot is stored
    // above for that reason, and the other two were stored by create_settings_service.
    if (const auto dispatcher = c.app->try_state<platform::CommandDispatcher>()) {
        report_registration("local API",
                            http_api::api_commands::register_http_api_commands(
                                *dispatcher, {.settings = *c.settings_service,
                                              .token = *c.app->try_state<core::LoopbackToken>(),
                                              .server = *c.http_slot}));
    }
    return {};
}

Started start_meetings(StartupContext& c) {
    // Stored before the recovery starts, because the recovery runs at the same time and may ask
    // for this manager at once.
    c.app->manage(std::make_shared<meeting_capture::MeetingCaptureManager>());
    // Detached: the recovery holds the application and takes its managers from it.
    spawn_detached_or_stop({}, [app = c.app] { recover_interrupted_meetings(app); });
    return {};
}

Started start_listeners(StartupContext& c) {
    const auto& app = c.app;
    // The listener shares the slot with the API commands, so all of them act on the same server.
    register_settings_changed_listener(
        app, app->try_state<file_transcription::WatchFolderManager>(), c.http_slot);
    support_browser_addresses(app);
    // The task takes its own share of the slot and a copy of the port, as it may run after the
    // context is gone.
    if (c.settings.http_api_enabled) {
        spawn_task(*app, [http_slot = c.http_slot, port = c.settings.http_api_port] {
            http_api::start_server(*http_slot, port);
        });
    }
    // Both managers are dereferenced here, so this step must stay behind the managers phase. The
    // settings are read afresh, not from the snapshot.
    prewarm_stt_model_at_startup(*app, c.settings_service->get_settings(),
                                 *app->try_state<models::ModelManager>(),
                                 *app->try_state<stt::TranscriptionManager>());
    return {};
}

// The runtime for the local language model is made and stored before the watcher, which gets its
// server, and before the command families, which get the runtime itself.
Started start_model_assets(StartupContext& c) {
    start_speech_asset_provisioning(c.app);
    c.local_llm = std::make_shared<LocalLlmRuntime>();
    c.app->manage(c.local_llm);
    start_external_storage_watcher(c.app, local_llm_server(c.local_llm));
    return {};
}

Started register_command_families(StartupContext& c) {
    const auto& app = c.app;
    // Handles a missing dispatcher itself. The dictation parts on the next line are set up with or
    // without one, so both stay outside the check.
    register_manager_commands(app, c.secrets, c.local_llm);
    register_dictation_pipeline_parts(app, c.secrets, c.local_llm);
    if (const auto dispatcher = app->try_state<platform::CommandDispatcher>()) {
        register_write_rule_commands(app, *dispatcher);
        register_history_commands(app, *dispatcher);
        register_meeting_commands(app, *dispatcher);
        register_correction_commands(app, *dispatcher);
        register_ocr_model_commands(app, *dispatcher);
        register_file_transcription_commands(app, *dispatcher);
    }
    return {};
}

// Moves the signals out of the flags; no later step may read that field. The other flags stay
// intact for the window decision.
Started start_remote_control(StartupContext& c) {
    register_signal_remote_control(c.app, std::move(c.flags.remote_control_signals));
    return {};
}

// Last in the background phase, so that the first key press finds the coordinator, the managers
// and the dictation parts in place.
Started start_shortcuts(StartupContext& c) {
    start_global_shortcuts(c.app, c.desktop);
    // A hold before this moment reaches the application in front instead.
    if (const auto age = process_age()) {
        log::info(kRootLogTarget, "Shortcuts ready {} ms after the program started", age->count());
    }
    return {};
}

Started start_tray(StartupContext& c) {
    if (!c.desktop) {
        return {};
    }
    auto built = build_tray(c.app);
    // The window decision reads this: a window hidden by the settings needs a tray that was really
    // made.
    c.tray_made = built.has_value();
    if (!built) {
        // Many desktops have no tray host; the window stays reachable, so only the log says so.
        log::warn(kRootLogTarget, "Failed to create tray icon; continuing without tray: {}",
                  built.error());
    }
    // The tray is built whatever the setting says and then hidden.
    if (!c.settings.show_tray_icon) {
        set_tray_visibility(c.app, false);
    }
    return {};
}

// Comes after the tray step, since the callback rebuilds that tray's menu.
Started follow_model_state(StartupContext& c) {
    register_model_state_listener(c.app, rebuild_tray_menu);
    return {};
}

// Brings the login item in line with the settings.
Started sync_start_at_login(StartupContext& c) {
    // No login-item service counts as success, as there is nothing to bring in line. An error from
    // either call is reported, and the start goes on because the table marks this step optional.
    const auto autostart = c.app->try_state<autostart::Autostart>();
    if (!autostart) {
        return {};
    }
    return c.settings_service->get_settings().autostart_enabled ? autostart->enable()
                                                                : autostart->disable();
}

// Needs the runtime made by start_model_assets. Both pre-warms work from one reading of the
// settings; the task gets copies, since it may outlive the context.
Started start_language_models(StartupContext& c) {
    const auto current = c.settings_service->get_settings();
    spawn_task(*c.app, [app = c.app, current, secrets = c.secrets] {
        autostart_ollama(app, current, secrets);
    });
    c.local_llm->start_prewarm(current);
    return {};
}

// Settles what open_settings could only plan, now that the tray was made or not, and corrects a
// window that was created hidden on a wrong guess.
Started show_main_window_as_decided(StartupContext& c) {
    if (c.flags.no_tray && c.desktop) {
        set_tray_visibility(c.app, false);
    }
    // A desktop's tray counts once it was made: a window the settings hid comes up without one,
    // so that it can be found. Without a desktop there is no window either way.
    const bool tray_available = c.tray_wanted && (!c.desktop || c.tray_made);
    // Say the settings ask for a hidden start and the tray icon, but no tray could be made:
    // should_hide is true, tray_available false, and no flag asks for hiding, so the result is
    // false and the window is shown. Had --start-hidden been given, the result would be true and
    // the window would stay hidden without a tray.
    const bool hide_main_window = c.should_hide && (tray_available || hidden_without_tray(c.flags));
    log::info(kRootLogTarget,
              "Startup main window decision: should_hide={}, should_force_show={}, "
              "tray_available={}, settings.start_hidden={}, cli.start_hidden={}, "
              "settings.show_tray_icon={}, cli.no_tray={}, dictation_launch={}",
              c.should_hide, false, tray_available, c.settings.start_hidden, c.flags.start_hidden,
              c.settings.show_tray_icon, c.flags.no_tray, c.flags.dictation_launch);
    // For a window created visible the flag is already true, and setting it again changes nothing.
    if (!hide_main_window) {
        c.visible->visible.store(true, std::memory_order_release);
    }
    // Only a window created hidden has to be brought up, and it comes without taking the focus
    // from the application in front.
    if (c.create_hidden && !hide_main_window) {
        show_main_window_now(c.app, Focus::Leave);
    }
    // Without a tray only a second launch brings that window up: the person is told so.
    if (c.desktop && hide_main_window && !tray_available && !c.flags.dictation_launch) {
        // Reached with --start-hidden and no tray, for example. A start by a dictation command
        // stays silent, as the person is busy dictating in another application.
        tell_still_running_once(c.app);
    }
    return {};
}

// The page address needs the origin from the pages phase. The overlay is registered here, but its
// window is made only after a delay.
Started start_recording_overlay(StartupContext& c) {
    register_recording_overlay(c.app, c.origin + std::string(overlay::kOverlayPagePath));
    if (const auto dispatcher = c.app->try_state<platform::CommandDispatcher>()) {
        register_overlay_tray_commands(c.app, *dispatcher);
    }
    create_overlay_after_delay(c.app);
    return {};
}

// Has to be the last step: a command registered after it would escape the check. Without a
// dispatcher there is nothing to check, which counts as success.
Started check_commands(StartupContext& c) {
    const auto dispatcher = c.app->try_state<platform::CommandDispatcher>();
    return dispatcher ? check_command_registrations(*dispatcher) : Started{};
}

using enum Need;

// The start-up, phase by phase, in its order. Required: the program cannot run as set up
// without it. Optional: it runs without, and says so. Services that cannot fail, or whose owners
// log their own failures and go on (remote control, shortcuts), are marked required.
constexpr StartupService kShell[] = {
    {"main window flag and task runtime", Required, register_shell_state},
    {"key synthesis", Required, start_key_synthesis},
};
// The launch report reads the snapshot and the analytics choice, so it follows the settings.
constexpr StartupService kSettings[] = {
    {"settings", Required, open_settings, ""},  // the settings service names the file
    {"launch report", Required, report_launch},
};
// The asset server comes first because every window loads its page from it. In a message the
// braces take the error text of the step.
constexpr StartupService kPages[] = {
    {"asset server", Required, serve_pages, "Failed to start localhost asset server: {}"},
    {"detail windows and application commands", Required, register_windows},
    {"main window", Required, open_main_window},
    {"file log level", Required, set_file_log_level},
};
// The coordinator is optional: without it the program still opens its window and settings.
constexpr StartupService kDictation[] = {
    {"transcription coordinator", Optional, start_coordinator,
     "Failed to start the transcription coordinator: {}"},
    {"text previews", Required, register_previews},
};
// Folders, then the stored drive record, both ahead of the managers that look for models in them.
constexpr StartupService kStorage[] = {
    {"model folders", Required, prepare_model_folders,
     "Failed to prepare model storage layout: {}"},
    {"model drive and text-recognition models", Required, start_model_drive_and_ocr},
    {"correction store", Required, open_corrections, ""},  // logged with its cause
};
// The core managers come first; the local API and the meeting recovery work with what they put in
// the state.
constexpr StartupService kManagers[] = {
    {"core managers", Required, start_core_managers, "Core initialization failed: {}"},
    {"service managers", Required, start_service_managers},
    {"local API", Required, register_local_api},
    {"meetings", Required, start_meetings},
};
// The model assets must precede the command families, which dereference the runtime made there.
constexpr StartupService kBackground[] = {
    {"listeners and pre-warm", Required, start_listeners},
    {"model assets", Required, start_model_assets},
    {"command families", Required, register_command_families},
    {"remote control", Required, start_remote_control},
    {"global shortcuts", Required, start_shortcuts},
};
constexpr StartupService kDesktop[] = {
    {"tray", Required, start_tray},  // logs its own absence
    {"model state listener", Required, follow_model_state},
    {"start at login", Optional, sync_start_at_login,
     "Start at login could not be set as the settings ask: {}"},
    {"language models", Required, start_language_models},
};
// The window decision needs the tray's outcome from the phase before.
constexpr StartupService kWindow[] = {
    {"main window decision", Required, show_main_window_as_decided},
    {"recording overlay", Required, start_recording_overlay},
    {"command check", Required, check_commands},
};
// The order of this table is the order of the start. Before moving a phase, look at which context
// fields and stored objects its steps read.
constexpr StartupPhase kPhases[] = {
    {"shell", kShell},
    {"settings", kSettings},
    {"pages", kPages},
    {"dictation", kDictation},
    {"storage", kStorage},
    {"managers", kManagers},
    {"background work", kBackground},
    {"desktop", kDesktop},
    {"window", kWindow},
};

}  // namespace

// The debug flag wins over the stored level: with it the file gets everything down to Trace, even
// if the settings ask for errors alone.
std::uint8_t file_log_filter_for(settings::LogLevel level, bool debug) {
    return debug ? static_cast<std::uint8_t>(log::Level::Trace)
                 : commands::application::file_log_filter(level);
}

// The context lives only as long as this call. Tasks and handlers that run on afterwards must
// therefore capture copies or shared pointers, not the context itself.
std::expected<void, std::string> setup_app(const shell::AppHandle& app, SetupFlags flags) {
    StartupContext context{
        .app = app,
        .flags = std::move(flags),
        .desktop = dynamic_cast<shell::NoWindows*>(&app->windows()) == nullptr,
        .report = std::make_shared<StartupReport>(&app->events()),
    };
    return run_startup_phases(kPhases, context, *context.report);
}

}  // namespace wim_dax::app
