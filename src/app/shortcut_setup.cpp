/*
 * Joins the shortcut handle to the running application and decides which keyboard back end serves
 * it. start_global_shortcuts builds one shared bundle of the handle and what it refers to, plugs
 * in adapters for the coordinator, the recorder and the dictation actions, and hands the bundle to
 * the App. It then registers the commands and either starts the bindings or logs why none will
 * work. The later calls find the handle again through the App's state, so they do nothing until
 * that bundle is stored.
 */
#include "app/shortcut_setup.h"
#include "app/command_registration.h"

#include <optional>

#include <fmt/core.h>

#include "actions/dictation/action_map.h"
#include "actions/dictation/transcription_coordinator.h"
#include "app/dictation_setup.h"
#include "app/log_targets.h"
#include "app/portal_routes.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "commands/refinement_settings/refinement_settings.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/gtk/gtk_window_host.h"
#include "platform/keyboard/synthetic_key_backend.h"
#include "platform/log/log.h"
#include "platform/x11/display.h"
#include "platform/x11/x11_key_source.h"
#include "settings/field/keyboard_implementation.h"
#include "settings/settings_service.h"
#include "shortcut/commands.h"
#include "shortcut/handler.h"
#include "shortcut/keyboard_backend.h"

namespace wim_dax::app {
namespace {

namespace kb = platform::keyboard;
namespace dictation = actions::dictation;

// Shortcut presses go to the application's coordinator.
class CoordinatorInput final : public shortcut::TranscriptionCoordinator {
public:
    // The pointer is used unchecked on each input, so it must not be null; join_to_application
    // creates the adapter only after it has found a coordinator.
    explicit CoordinatorInput(std::shared_ptr<actions::TranscriptionCoordinator> coordinator)
        : coordinator_(std::move(coordinator)) {}
    void send_input(const std::string& binding_id, const std::string& shortcut, bool is_pressed,
                    bool push_to_talk) override {
        coordinator_->send_input(binding_id, shortcut, is_pressed, push_to_talk);
    }

private:
    std::shared_ptr<actions::TranscriptionCoordinator> coordinator_;
};

// Gives the shortcut code the one fact it needs about the recorder, asked afresh on each call, so
// no copy of the state can go stale.
class RecordingFlag final : public shortcut::AudioRecordingManager {
public:
    explicit RecordingFlag(std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> manager)
        : manager_(std::move(manager)) {}
    bool is_recording() const override { return manager_->is_recording(); }

private:
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> manager_;
};

// The dictation actions' map, the only one, run with the application the actions know.
class DictationShortcutActions final : public shortcut::ShortcutActions {
public:
    explicit DictationShortcutActions(std::shared_ptr<const dictation::DictationApp> app)
        : app_(std::move(app)) {}
    bool contains(std::string_view binding_id) const override {
        return dictation::find_action(binding_id) != nullptr;
    }
    // The action is looked up again on each event, and an id without an action is ignored. A press
    // runs start and the matching release runs stop, so one held key gives exactly one call of
    // each.
    void run(const std::string& binding_id, const std::string& shortcut, bool is_pressed) override {
        const auto action = dictation::find_action(binding_id);
        if (!action) {
            return;
        }
        if (is_pressed) {
            action->start(*app_, binding_id, shortcut);
        } else {
            action->stop(*app_, binding_id, shortcut);
        }
    }

private:
    std::shared_ptr<const dictation::DictationApp> app_;
};

// Events for the page of one window; nowhere without the desktop's windows.
class WindowEvents final : public shortcut::WindowEventSink {
public:
    explicit WindowEvents(std::shared_ptr<gtk::GtkWindowHost> windows)
        : windows_(std::move(windows)) {}
    // Without windows the event is not dropped quietly: the caller gets an error that names the
    // label and can decide whether it matters.
    std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                             const nlohmann::ordered_json& payload) override {
        if (!windows_) {
            return std::unexpected(fmt::format("There is no window labelled '{}'.", label));
        }
        return windows_->emit_to(label, event, payload);
    }

private:
    std::shared_ptr<gtk::GtkWindowHost> windows_;
};

// Everything the shortcut handle refers to, held as long as the handle.
struct GlobalShortcuts {
    // The order of the members is a rule here. They are destroyed from last to first, so
    // `refinement` goes first, then the handle, then the sinks and services the handle refers to.
    // A new member used by the handle belongs above it.
    std::shared_ptr<settings::SettingsService> settings;
    std::shared_ptr<platform::EventSink> events;
    std::shared_ptr<kb::GlobalShortcutService> service;
    WindowEvents window_events;
    // Destroyed before what it refers to.
    std::unique_ptr<shortcut::AppHandle> handle;
    // Optional because it is built from the handle, which does not exist yet when this struct is
    // created.
    std::optional<commands::refinement_settings::RefinementServices> refinement;
};

// Each part is looked up once, at this moment. One that the App does not hold yet leaves its slot
// on the handle unset, and managing it later does not fill the slot, so these states must be in
// place before start_global_shortcuts runs.
void join_to_application(const shell::App& app, shortcut::AppHandle& handle) {
    if (auto coordinator = app.try_state<actions::TranscriptionCoordinator>()) {
        handle.coordinator.set(std::make_shared<CoordinatorInput>(std::move(coordinator)));
    }
    if (auto recorder = app.try_state<audio_toolkit::recording::AudioRecordingManager>()) {
        handle.recording_manager.set(std::make_shared<RecordingFlag>(std::move(recorder)));
    }
    if (auto dictation_app = app.try_state<DictationAppState>()) {
        handle.actions.set(std::make_shared<DictationShortcutActions>(dictation_app->app));
    }
}

// The commands are registered against the handle and the refinement services inside `shortcuts`,
// so both must exist first. Without a dispatcher no page can call them, but the shortcuts
// themselves can still start.
void register_commands(const shell::App& app, GlobalShortcuts& shortcuts) {
    const auto dispatcher = app.try_state<platform::CommandDispatcher>();
    if (!dispatcher) {
        return;
    }
    report_registration("shortcut",
                        shortcut::register_shortcut_commands(*dispatcher, *shortcuts.handle));
    report_registration("refinement setting",
                        commands::refinement_settings::register_refinement_settings_commands(
                            *dispatcher, *shortcuts.refinement));
}

// Changes the back end and leaves the bindings alone. The choice is stored, so it also holds for
// the next start.
void store_shell_back_end(shortcut::AppHandle& handle) {
    command_frame::settings_frame::update_settings(
        handle.settings(), [](settings::AppSettings& copy) {
            settings::field::keyboard_implementation(copy) =
                settings::KeyboardImplementation::Shell;
        });
}

// Without a desktop to grab keys on, the desktop's service is the stored back end: the
// bindings stay as they are for a later start on X11.
void explain_no_shortcuts(shortcut::AppHandle& handle, bool desktop) {
    // Three cases reach this function. Headless with a usable X11 display only logs a hint and
    // leaves the settings untouched. Headless without one, and a desktop without one, both store
    // the shell back end and warn with the reason. It must not be called on a desktop where grabs
    // are possible, because `reason` would be empty when the warning reads it.
    const auto reason = platform::x11::global_grab_unavailable_reason();
    if (!reason && !desktop) {
        log::info(shortcut::kLogTarget,
                  "Global shortcuts are off in a headless start; start without --headless on "
                  "the X11 desktop to use them");
        return;
    }
    store_shell_back_end(handle);
    log::warn(shortcut::kLogTarget,
              "Global shortcuts need an X11 desktop: {}. The keyboard back end is set to shell; "
              "bind the desktop's own shortcut to `wim_dax --start-transcription` on its press and "
              "`wim_dax --stop-transcription` on its release (or to `wim_dax "
              "--toggle-transcription`) instead",
              *reason);
}

// The portal's service is the desktop's global shortcuts (the shell back end); the in-app back
// end cannot read keys on Wayland.
void use_portal_shortcuts(shortcut::AppHandle& handle) {
    // Has to run before initialize_shortcuts, which starts whichever back end is stored.
    store_shell_back_end(handle);
    log::info(shortcut::kLogTarget,
              "Global shortcuts go through the desktop portal; the desktop may ask once which "
              "keys to use, and its own shortcut settings can change them");
}

}  // namespace

void start_global_shortcuts(const shell::AppHandle& app, bool desktop) {
    auto settings = app->try_state<settings::SettingsService>();
    auto service = app->try_state<kb::GlobalShortcutService>();
    // The two services nothing can work without. The coordinator, recorder and dictation actions
    // are looked up later and may be missing without ending this function.
    if (!settings || !service) {
        log::warn(kRootLogTarget,
                  "Global shortcuts are not started: the settings or the "
                  "desktop's shortcut service are missing");
        return;
    }
    // The bundle is put in its final place on the heap before the handle is made, because the
    // handle is given references to its members. Creating the handle first and moving the struct
    // afterwards would leave those references pointing at the old object.
    auto shortcuts = std::make_shared<GlobalShortcuts>(GlobalShortcuts{
        .settings = settings,
        .events = app->event_sink(),
        .service = service,
        .window_events = WindowEvents(app->try_state<gtk::GtkWindowHost>()),
    });
    shortcuts->handle = std::make_unique<shortcut::AppHandle>(shortcut::AppServices{
        .settings = *settings,
        .events = *shortcuts->events,
        .window_events = shortcuts->window_events,
        .shortcut_service = *service,
        .key_input = desktop_key_input(desktop),
    });
    shortcuts->refinement.emplace(*shortcuts->handle);
    join_to_application(*app, *shortcuts->handle);
    // From here on global_shortcuts finds the handle. This comes before the bindings start, so
    // that a key pressed at once can already register the cancel shortcut.
    app->manage(shortcuts);
    // Done before the choice of back end, so the settings page can use the shortcut commands even
    // when the function returns early below.
    register_commands(*app, *shortcuts);
    // The portal is checked first because a Wayland desktop may lack X11 grabs and still offer
    // shortcuts. Example: with the portal the shell back end is stored and the bindings start;
    // without it, the same desktop gets the explanation and nothing is started.
    if (portal_binds_shortcuts(*app)) {
        use_portal_shortcuts(*shortcuts->handle);
    } else if (!desktop || platform::x11::global_grab_unavailable_reason()) {
        explain_no_shortcuts(*shortcuts->handle, desktop);
        return;
    }
    (void)shortcut::initialize_shortcuts(*shortcuts->handle);
}

std::shared_ptr<shortcut::AppHandle> global_shortcuts(const shell::App& app) {
    auto shortcuts = app.try_state<GlobalShortcuts>();
    if (!shortcuts) {
        return nullptr;
    }
    // Shares the ownership of everything the handle refers to.
    shortcut::AppHandle* handle = shortcuts->handle.get();
    // `handle` is read out beforehand because the move empties `shortcuts`. The returned pointer
    // shows the handle but counts as an owner of the whole bundle, so a caller that keeps it also
    // keeps the services and sinks alive.
    return std::shared_ptr<shortcut::AppHandle>(std::move(shortcuts), handle);
}

void register_cancel_shortcut(const shell::App& app) {
    if (const auto handle = global_shortcuts(app)) {
        shortcut::register_cancel_shortcut(*handle);
    }
}

void unregister_cancel_shortcut(const shell::App& app) {
    if (const auto handle = global_shortcuts(app)) {
        shortcut::unregister_cancel_shortcut(*handle);
    }
}

// The handle is told to shut down but stays in the App's state, so global_shortcuts still returns
// it afterwards.
void stop_global_shortcuts(const shell::App& app) {
    if (const auto handle = global_shortcuts(app)) {
        handle->begin_shutdown();
    }
}

// `desktop` alone decides, not whether X11 can be reached: a Wayland desktop also gets the X11
// source, and start_global_shortcuts steers it to the shell back end instead. The headless source
// is marked as unable to give input.
std::shared_ptr<kb::KeyInputBackend> desktop_key_input(bool desktop) {
    if (desktop) {
        return std::make_shared<platform::x11::X11KeyBackend>();
    }
    return std::make_shared<kb::SyntheticKeyBackend>(
        kb::SyntheticKeyBackendOptions{.input_possible = false});
}

}  // namespace wim_dax::app
