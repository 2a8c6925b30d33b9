#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/app_commands.h"
#include "app/asset_server_start.h"
#include "app/cancellation.h"
#include "app/generated_context.h"
#include "app/log_targets.h"
#include "app/logging_setup.h"
#include "app/setup.h"
#include "app/shell_plugins.h"
#include "app/signal_handle.h"
#include "app/start_failure_notice.h"
#include "app/stop_signals.h"
#include "app/test_bridge/test_bridge.h"
#include "app/test_bridge_start.h"
#include "app/thread_start.h"
#include "app/ui_catalogue/collect_ui_bindings.h"
#include "audio_toolkit/pre_roll.h"
#include "cli/regression/regression.h"
#include "core/storage/storage_paths.h"
#include "platform/audio/pulse_audio_host.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_window_host.h"
#include "platform/log/log.h"
#include "platform/process_control/process_control.h"
#include "platform/single_instance/single_instance_plugin.h"
#include "stt/in_process/engine_loader.h"
#include "ui/asset_server.h"

namespace wim_dax::app {
namespace {

// With a display the shell is GTK's: its main loop, its windows and their bridge; otherwise
// the defaults run without a desktop. The bridge is joined to the application once it exists.
std::shared_ptr<gtk::GtkWindowHost> use_desktop_shell(shell::AppBuilder& builder,
                                                      const cli::CliArgs& args,
                                                      const AssetPageToken& token) {
    if (args.headless || !gtk::open_display()) {
        return nullptr;
    }
    auto loop = std::make_shared<gtk::GtkEventLoop>();
    auto windows = std::make_shared<gtk::GtkWindowHost>(gtk::GtkWindowHostOptions{
        .page_token_header = std::string(ui::kPageTokenHeader),
        .page_token = token.value,
        .post = [loop](std::function<void()> task) { return loop->post(std::move(task)); },
    });
    builder.event_loop(loop).windows(windows).events(windows);
    builder.manage(windows);  // the overlay and the tray are built on it
    return windows;
}

// The pages' command catalogue, built once and kept beside the command handler.
std::shared_ptr<app::ui_catalogue::CommandCatalogue> collect_catalogue() {
    auto catalogue = std::make_shared<app::ui_catalogue::CommandCatalogue>();
    catalogue->commands = app::ui_catalogue::collect_ui_bindings(catalogue->types);
    return catalogue;
}

// Logged once the log file is open: the catalogue the shell holds, built before it.
void log_command_catalogue(const shell::App& app) {
    if (const auto catalogue = app.try_state<app::ui_catalogue::CommandCatalogue>()) {
        log::debug(kRootLogTarget, "Command catalogue: {} commands (capacity {}), {} named types",
                   catalogue->commands.size(), catalogue->commands.capacity(),
                   catalogue->types.size());
    }
}

// A desktop's binding (dictation or another shortcut) run while the program is not running yet.
bool launched_by_dictation_command(const cli::CliArgs& args) {
    return args.toggle_transcription || args.toggle_post_process || args.start_transcription ||
           args.stop_transcription || args.cancel || args.binding_action;
}

// A launch whose command starts a dictation hears the microphone before anything else is set
// up, and keeps all it heard since the press for that dictation: its words began at the press,
// while the program still sets itself up. Any other start leaves the microphone closed until a
// dictation asks for it. None (logged) without a microphone.
std::shared_ptr<audio_toolkit::PreRoll> open_launch_microphone(const cli::CliArgs& args) {
    if (!args.toggle_transcription && !args.toggle_post_process && !args.start_transcription) {
        return nullptr;
    }
    platform::audio::PulseAudioHost host;
    auto opened = audio_toolkit::PreRoll::open(host);
    if (!opened) {
        log::warn(kRootLogTarget, "The microphone opens with the dictation: {}", opened.error());
        return nullptr;
    }
    return std::move(*opened);
}

[[noreturn]] void run_application(cli::CliArgs args) {
    auto stop_signals = take_stop_signals();
    auto remote_control_signals = take_remote_control_signals();
    auto console = console_filter_from_env();

    shell::AppBuilder builder;
    const auto own_request = single_instance::current_process_request();
    // A launch that only forwards its command ends before it opens the display: GTK on a
    // Wayland compositor complains about its seat when such a short-lived process goes.
    if (const auto outcome =
            single_instance::hand_to_listening_instance(app_instance_options(), own_request)) {
        stop_process(single_instance::second_launch_status(*outcome), "");
    }
    auto microphone = open_launch_microphone(args);
    register_shell_plugins(builder, std::move(console), own_request);
    builder.manage(std::make_shared<cli::CliArgs>(args));
    const auto token = std::make_shared<AssetPageToken>(new_asset_page_token());
    builder.manage(token);
    const auto desktop = use_desktop_shell(builder, args, *token);
    if (microphone) {
        builder.manage(std::move(microphone));
    }
    if (test_bridge_requested()) {
        // Events go on to the bridge's clients after the windows.
        auto bridge = std::make_shared<TestBridge>(desktop);
        builder.events(bridge);
        builder.manage(bridge);
    }
    const auto dispatcher = table_dispatcher();
    builder.manage(dispatcher);
    builder.manage(collect_catalogue());
    builder.invoke_handler(dispatch_to(dispatcher));
    const SetupFlags flags{args.start_hidden, args.no_tray, args.debug,
                           launched_by_dictation_command(args), std::move(remote_control_signals)};
    // Setup logs its own failure: the run's end only prints it on standard error and tells the
    // desktop its reason.
    const auto setup_failure = std::make_shared<std::optional<std::string>>();
    builder.setup([flags, stop_signals, own_request, setup_failure](const shell::AppHandle& app) {
        log_command_catalogue(*app);
        watch_stop_signals(app, stop_signals);
        auto set_up = setup_app(app, flags);
        if (!set_up)
            *setup_failure = set_up.error();
        // The command that started the program is carried out as a running program's would be,
        // so that the first hold of a binding is a dictation too.
        if (set_up && flags.dictation_launch)
            handle_instance_request(app, own_request.args, own_request.cwd,
                                    own_request.launched_at);
        return set_up;
    });
    builder.on_run_event(
        [handler = std::make_shared<RunEventHandler>()](
            const shell::AppHandle& app, shell::RunEvent& event) { (*handler)(app, event); });

    int status = 0;
    std::string failure;
    {
        auto application = builder.build(create_generated_context());
        if (!application) {
            stop_process(101, "error while building the application: " + application.error());
        }
        if (desktop) {
            desktop->set_bridge_handler(bridge_for(application->handle()));
            if (auto icon =
                    desktop->set_default_icon(application->handle()->context().window_icon_png);
                !icon) {
                log::warn(kRootLogTarget, "{}", icon.error());
            }
        }
        if (const auto ended = application->ended_with()) {
            status = *ended;
        } else if (auto result = application->run()) {
            status = *result;
        } else {
            if (!*setup_failure)
                log::error(kRootLogTarget, "{}", result.error());
            status = 101;
            failure = result.error();
        }
    }
    if (desktop && !failure.empty())
        tell_why_start_stopped(setup_failure->value_or(failure));
    if (auto restarted = process_control::exec_if_restarting(); !restarted) {
        log::error(kRootLogTarget, "{}", restarted.error());
    }
    stop_process(status, failure);
}

}  // namespace

void run(cli::CliArgs args) {
    core::portable_data_dir();
    log::debug("telemetry", "Crash reporting is off: this build has no crash-reporting endpoint");
    if (args.regression_manifest) {
        if (auto done = cli::regression::run_harness(args, *stt::in_process::engine_loader());
            !done) {
            std::fprintf(stderr, "Regression run failed: %s\n", done.error().c_str());
            std::exit(1);
        }
        return;
    }
    run_application(std::move(args));
}

}  // namespace wim_dax::app
