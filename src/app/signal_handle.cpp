#include "app/signal_handle.h"

#include <algorithm>
#include <chrono>
#include <csignal>

#include "actions/dictation/transcription_coordinator.h"
#include "app/cancellation.h"
#include "app/log_targets.h"
#include "app/main_window.h"
#include "app/shortcut_setup.h"
#include "app/thread_start.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "cli/cli_args/binding_flags.h"
#include "platform/log/log.h"
#include "platform/process/process_tree.h"
#include "shortcut/handler.h"

namespace wim_dax::app {
namespace {

constexpr std::string_view kLogTarget = "signal_handle";

// A press or release for the coordinator; `held` for push-to-talk, else a toggle press.
void send_press(const shell::AppHandle& app, std::string_view binding_id,
                std::string_view shortcut_label, bool pressed, bool held) {
    const auto coordinator = app->try_state<actions::TranscriptionCoordinator>();
    if (!coordinator) {
        log::warn(kLogTarget, "TranscriptionCoordinator not initialized");
        return;
    }
    coordinator->send_input(binding_id, shortcut_label, pressed, held);
}

// One press of a toggle shortcut.
void send_toggle(const shell::AppHandle& app, std::string_view binding_id,
                 std::string_view shortcut_label) {
    send_press(app, binding_id, shortcut_label, true, false);
}

// The launch time of the latest --stop-transcription; only the main thread reads and writes it.
struct HeldBindingOrder {
    std::uint64_t last_stop = 0;
};

HeldBindingOrder& held_binding_order(const shell::AppHandle& app) {
    if (!app->try_state<HeldBindingOrder>()) {
        app->manage(std::make_shared<HeldBindingOrder>());
    }
    return *app->try_state<HeldBindingOrder>();
}

// The desktop's binding held down: its repeats are presses of a held key, which start nothing
// while a dictation runs, and a repeat launched before the release's stop starts nothing after.
void start_held(const shell::AppHandle& app, std::uint64_t launched_at) {
    if (launched_at != 0 && launched_at <= held_binding_order(app).last_stop) {
        log::debug(kLogTarget, "Ignored a start launched before the last stop");
        return;
    }
    // The launch began at the press; the start reaches the recorder a good while later.
    const auto recording = app->try_state<audio_toolkit::recording::AudioRecordingManager>();
    const auto pressed =
        launched_at != 0 ? process::steady_time_of_start(launched_at) : std::nullopt;
    if (recording && pressed) {
        recording->note_press(*pressed);
    }
    if (pressed) {
        log::debug(kLogTarget, "The binding's launch reached the program {} ms after the press",
                   std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - *pressed)
                       .count());
    }
    send_press(app, "transcribe", "CLI", true, true);
}

void stop_held(const shell::AppHandle& app, std::uint64_t launched_at) {
    auto& order = held_binding_order(app);
    order.last_stop = std::max(order.last_stop, launched_at);
    send_press(app, "transcribe", "CLI", false, true);
}

// A binding flag: one press of that shortcut, as the program's own key listener would give it.
// The desktop runs the command on the key's press only, so rewriting toggles like
// --toggle-transcription: one press listens for the instruction, the next one rewrites.
void press_binding(const shell::AppHandle& app, std::string_view binding_id) {
    if (binding_id == "rewrite_selection") {
        send_toggle(app, binding_id, "CLI");
        return;
    }
    const auto shortcuts = global_shortcuts(*app);
    if (!shortcuts) {
        log::warn(kLogTarget, "Shortcut '{}' is not carried out: {}", binding_id,
                  "the shortcuts are not set up yet");
        return;
    }
    shortcut::handle_shortcut_event(*shortcuts, std::string(binding_id), "CLI", true);
}

void handle_signal(const shell::AppHandle& app, int number) {
    if (number == SIGUSR1) {
        log::debug(kLogTarget, "Received {}", "SIGUSR1");
        send_toggle(app, "transcribe_with_post_process", "SIGUSR1");
    } else if (number == SIGUSR2) {
        log::debug(kLogTarget, "Received {}", "SIGUSR2");
        send_toggle(app, "transcribe", "SIGUSR2");
    }
}

}  // namespace

SignalListener::SignalListener(std::shared_ptr<signals::SignalSource> source,
                               threads::Thread thread, std::shared_ptr<std::atomic<bool>> failed)
    : source_(std::move(source)), thread_(std::move(thread)), failed_(std::move(failed)) {}

SignalListener::~SignalListener() {
    stop_signal_handler(*this);
}

std::shared_ptr<signals::SignalSource> take_remote_control_signals() {
    auto source = signals::SignalSource::create({SIGUSR1, SIGUSR2});
    if (!source) {
        log::warn(kRootLogTarget,
                  "Failed to register SIGUSR1/SIGUSR2 handlers; CLI signal remote control "
                  "disabled: {}",
                  source.error());
        return nullptr;
    }
    return std::move(*source);
}

void register_signal_remote_control(const shell::AppHandle& app,
                                    std::shared_ptr<signals::SignalSource> taken) {
    auto source = taken ? std::move(taken) : take_remote_control_signals();
    if (!source) {
        return;
    }
    // A listener registered before keeps its place; this one stops when it is dropped.
    app->manage<SignalListener>(start_signal_handler(app, std::move(source)));
}

std::shared_ptr<SignalListener> start_signal_handler(
    const shell::AppHandle& app, std::shared_ptr<signals::SignalSource> source) {
    log::debug(kLogTarget, "Signal handlers registered (SIGUSR1, SIGUSR2)");
    auto failed = std::make_shared<std::atomic<bool>>(false);
    auto thread = spawn_or_stop({}, [app, source, failed] {
        try {
            signal_thread_main(app, *source);
        } catch (...) {
            failed->store(true);
        }
    });
    return std::make_shared<SignalListener>(std::move(source), std::move(thread), failed);
}

void signal_thread_main(const shell::AppHandle& app, signals::SignalSource& source) {
    while (!source.is_closed()) {
        const auto pending = source.take_pending();
        for (const int number : pending) {
            handle_signal(app, number);
        }
        if (pending.empty()) {
            source.wait();
        }
    }
}

void stop_signal_handler(SignalListener& listener) {
    listener.source_->close();
    std::lock_guard lock(listener.join_mutex_);
    if (!listener.thread_) {
        return;
    }
    threads::Thread thread = std::move(*listener.thread_);
    listener.thread_.reset();
    thread.join();
    if (listener.failed_->load()) {
        log::warn(kLogTarget, "Signal handler thread panicked during shutdown");
    }
}

void handle_instance_request(const shell::AppHandle& app, const std::vector<std::string>& args,
                             const std::string& /*cwd*/, std::uint64_t launched_at) {
    const auto given = [&](std::string_view flag) {
        return std::ranges::find(args, flag) != args.end();
    };
    if (given("--toggle-transcription")) {
        send_toggle(app, "transcribe", "CLI");
    } else if (given("--toggle-post-process")) {
        send_toggle(app, "transcribe_with_post_process", "CLI");
    } else if (given("--start-transcription")) {
        start_held(app, launched_at);
    } else if (given("--stop-transcription")) {
        stop_held(app, launched_at);
    } else if (given("--cancel")) {
        cancel_current_operation(app);
    } else if (const auto binding = cli::binding_of_flags(args)) {
        press_binding(app, *binding);
    } else {
        show_main_window(app);
    }
}

void send_coordinator_input(const shell::AppHandle& app) {
    send_toggle(app, "transcribe", "Tray");
}

}  // namespace wim_dax::app
