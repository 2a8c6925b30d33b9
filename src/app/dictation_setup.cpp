/*
 * Assembles the dictation object and its coordinator from adapters that find their manager in the
 * application state at each call. The adapters can thus be made before the recording,
 * transcription and overlay managers exist, and give a neutral answer such as false, 0 or nullopt
 * until then. The settings service, the clipboard and the input state are different: they are
 * looked up once during assembly and have to be registered earlier. The coordinator is created
 * over the finished dictation object, and both enter the state only if that succeeds.
 */
#include "app/dictation_setup.h"
#include "app/speech_output_setup.h"

#include "actions/dictation/desktop_layers.h"
#include "actions/dictation/headless_layers.h"
#include "actions/dictation/recording_overlay.h"
#include "actions/selection/selection_probe.h"
#include "app/app_main_thread.h"
#include "app/cancellation.h"
#include "app/dictation_pipeline_setup.h"
#include "app/log_targets.h"
#include "app/main_window.h"
#include "app/selection_actions_setup.h"
#include "app/shortcut_setup.h"
#include "app/startup_tasks.h"
#include "app/transcription_adapters.h"
#include "app/tray.h"
#include "coordinator/coordinator_thread.h"
#include "overlay/overlay_dictation_windows.h"
#include "overlay/recording_overlay.h"
#include "platform/accessibility/accessibility_service.h"
#include "platform/accessibility/service_accessibility.h"
#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/input_synthesis.h"
#include "platform/log/log.h"
#include "screen_context/context_capture_manager.h"

namespace wim_dax::app {
namespace {

namespace dictation = actions::dictation;
using audio_toolkit::recording::AudioRecordingManager;
using WeakApp = std::weak_ptr<shell::App>;

// Starting is the one recorder call that reports a missing manager; the others do nothing or
// return false or nullopt.
constexpr std::string_view kNoRecorder = "The recording manager is not available yet.";

// The recording manager of the application, looked up at every call.
class AppRecorder final : public dictation::DictationRecorder {
public:
    explicit AppRecorder(WeakApp app) : app_(std::move(app)) {}

    std::expected<void, std::string> try_start_recording(const std::string& binding_id) override {
        auto recorder = current();
        if (!recorder)
            return std::unexpected(std::string(kNoRecorder));
        return recorder->try_start_recording(binding_id);
    }
    bool is_recording() const override {
        const auto recorder = current();
        // Also false when there is no manager, so false does not prove that a recorder exists.
        return recorder && recorder->is_recording();
    }
    void play_recording_feedback_sound() override {
        if (auto recorder = current())
            recorder->play_recording_feedback_sound();
    }
    void apply_mute_while_recording() override {
        if (auto recorder = current())
            recorder->apply_mute_while_recording();
    }
    void set_mute_override(std::optional<bool> mute) override {
        if (auto recorder = current())
            recorder->set_mute_override(mute);
    }
    void release_recording_state() override {
        if (auto recorder = current())
            recorder->release_recording_state();
    }
    void spawn_stop_sound(settings::SoundTheme theme) override {
        if (auto recorder = current())
            recorder->spawn_stop_sound(theme);
    }
    std::optional<audio_toolkit::recording::StoppedRecording> stop_recording(
        const std::string& binding_id) override {
        auto recorder = current();
        return recorder ? recorder->stop_recording(binding_id) : std::nullopt;
    }

private:
    // Returns a small wrapper made anew for each call. It owns the manager while the call runs, so
    // the manager cannot vanish midway, but it keeps nothing from one call to the next; lasting
    // state has to live in the manager.
    std::optional<dictation::RecordingManagerRecorder> current() const {
        const auto app = app_.lock();
        auto manager = app ? app->try_state<AudioRecordingManager>() : nullptr;
        if (!manager)
            return std::nullopt;
        return dictation::RecordingManagerRecorder(std::move(manager));
    }

    WeakApp app_;
};

// The dictation transcription manager of the application, looked up at every call.
class AppTranscription final : public dictation::DictationTranscription {
public:
    explicit AppTranscription(WeakApp app) : app_(std::move(app)) {}

    void initiate_model_load(const std::string& model_id) override {
        if (auto manager = current())
            manager->initiate_model_load(model_id);
    }
    void stop_partial_session() override {
        if (auto manager = current())
            manager->stop_partial_session();
    }
    std::uint64_t next_processing_run() override {
        auto manager = current();
        // 0 stands in for a run number when there is no manager; `next_partial_generation` does
        // the same.
        return manager ? manager->next_processing_run() : 0;
    }
    std::uint64_t next_partial_generation() override {
        auto manager = current();
        return manager ? manager->next_partial_generation() : 0;
    }
    std::optional<models::EngineType> engine_type(const std::string& model_id) override {
        auto manager = current();
        return manager ? manager->engine_type(model_id) : std::nullopt;
    }
    void start_partial_session(dictation::LiveSessionStart start) override {
        if (auto manager = current())
            manager->start_partial_session(std::move(start));
    }
    bool start_realtime_session(dictation::LiveSessionStart start) override {
        auto manager = current();
        // Hints that the caller has set are kept. Otherwise they are filled in here, while
        // `start.binding_id` is still readable and before the move below; the binding's target is
        // resolved at this moment, so it has to be registered already.
        if (!start.hints)
            start.hints = live_recognition_hints(app_, start.binding_id);
        // Without a manager the right side is not evaluated: `start` is not moved and the result
        // is false, the same answer as for a session that did not start.
        return manager && manager->start_realtime_session(std::move(start));
    }

private:
    // The transcription manager alone decides whether there is a result. The recording manager and
    // the built-in engine are passed on as found and may be null.
    std::optional<ManagerDictationTranscription> current() const {
        const auto app = app_.lock();
        if (!app)
            return std::nullopt;
        auto manager = app->try_state<stt::TranscriptionManager>();
        if (!manager)
            return std::nullopt;
        return ManagerDictationTranscription(std::move(manager),
                                             app->try_state<AudioRecordingManager>(),
                                             app->try_state<stt::BuiltinWhisper>());
    }

    WeakApp app_;
};

// The recording overlay once set-up has made it, looked up at every call; the other windows'
// dictation calls are recorded only, since the pages that would take them do not exist yet.
class AppDictationWindows final : public dictation::DictationWindows {
public:
    explicit AppDictationWindows(WeakApp app) : app_(std::move(app)) {}

    // `current()` never returns null, so this and the forwarding calls below dereference it
    // without a check.
    std::vector<std::string> webview_labels() const override { return current()->webview_labels(); }
    std::expected<bool, std::string> is_focused(std::string_view label) override {
        return current()->is_focused(label);
    }
    bool window_exists(std::string_view label) const override {
        return current()->window_exists(label);
    }
    void show_main_window() override {
        // Bypasses `current()` and goes to the real main window. The `app::` qualifier is needed
        // because the member of the same name would hide the free function; before `::` the name
        // means the namespace, not the local variable.
        if (const auto app = app_.lock())
            app::show_main_window(app);
    }
    bool create_recording_overlay() override { return current()->create_recording_overlay(); }
    void show_recording_overlay(settings::OverlayPosition position) override {
        current()->show_recording_overlay(position);
    }
    std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                             const nlohmann::json& payload) override {
        return current()->emit_to(label, event, payload);
    }
    std::expected<void, std::string> hide(std::string_view label) override {
        return current()->hide(label);
    }
    void show_notice(const std::string& text) override { current()->show_notice(text); }
    bool page_shown(std::string_view label) const override { return current()->page_shown(label); }

private:
    // Chooses the target anew at each call. For example, `window_exists` called before the overlay
    // is registered is answered by `others_`, and the next call after registration by a wrapper
    // around both, with no rewiring of the dictation object.
    std::shared_ptr<dictation::DictationWindows> current() const {
        const auto app = app_.lock();
        auto overlay = app ? app->try_state<overlay::RecordingOverlay>() : nullptr;
        if (!overlay)
            return others_;
        return std::make_shared<overlay::OverlayDictationWindows>(others_, std::move(overlay));
    }

    WeakApp app_;
    // One instance for the whole life of this object, made up front as the fallback. The overlay
    // wrappers come and go with each call but share it, so what it has recorded is not lost
    // between them.
    std::shared_ptr<dictation::HeadlessWindows> others_ =
        std::make_shared<dictation::HeadlessWindows>();
};

// The probe reads the selection through AT-SPI, or by Control+C with the clipboard and keys.
std::function<void(dictation::SelectionProbeRequest)> selection_probe(
    const shell::AppHandle& app, const dictation::DictationApp& dictation_app) {
    // Looked up once, when the dictation object is made. If either is missing then, the probe
    // stays a no-op for good, even if both are registered later.
    auto clipboard = app->try_state<clipboard::Clipboard>();
    auto input = app->try_state<input_synthesis::InputSynthesisState>();
    if (!clipboard || !input) {
        // A callable that does nothing rather than an empty function, so that it can be called
        // without a test.
        return [](dictation::SelectionProbeRequest) {};
    }
    // Takes the events, windows and front application from `dictation_app`, so those fields have
    // to be set before this function is called.
    return actions::selection::selection_probe_starter({
        .events = dictation_app.events,
        .windows = dictation_app.windows,
        .front_app = dictation_app.front_app,
        .accessibility = std::make_shared<accessibility::ServiceAccessibility>(
            accessibility::default_accessibility_service()),
        .capture = {.clipboard = std::move(clipboard),
                    .input = std::move(input),
                    .front_app = dictation_app.front_app},
    });
}

}  // namespace

std::shared_ptr<dictation::DictationApp> make_dictation_app(const shell::AppHandle& app) {
    // The callbacks and adapters hold the application weakly because the application state will
    // own the dictation object; strong handles would form a cycle and neither would be freed.
    const WeakApp weak = app;
    auto dictation_app = std::make_shared<dictation::DictationApp>();
    // A raw pointer: the shared handle returned here ends with the statement, so the service lives
    // on through its place in the application state. It is null if the service is not registered
    // yet.
    dictation_app->settings = app->try_state<settings::SettingsService>().get();
    dictation_app->events = app->event_sink();
    dictation_app->main_thread = std::make_shared<AppMainThread>(weak);
    dictation_app->windows = std::make_shared<AppDictationWindows>(weak);
    dictation_app->tray = dictation_tray(app);
    dictation_app->recorder = std::make_shared<AppRecorder>(weak);
    dictation_app->transcription = std::make_shared<AppTranscription>(weak);
    dictation_app->front_app = std::make_shared<dictation::DesktopFrontApplication>();
    // A request made while there is no capture manager is dropped, not kept for later.
    dictation_app->request_immediate_capture = [weak](std::string_view reason) {
        if (const auto app = weak.lock())
            if (const auto context = app->try_state<screen_context::ContextCaptureManager>())
                context->request_immediate_capture(reason);
    };
    dictation_app->register_cancel_shortcut = [weak] {
        if (const auto app = weak.lock())
            register_cancel_shortcut(*app);
    };
    dictation_app->unregister_cancel_shortcut = [weak] {
        if (const auto app = weak.lock())
            unregister_cancel_shortcut(*app);
    };
    // Has to follow the assignments of `events`, `windows` and `front_app`, which it reads from
    // the half-built object.
    dictation_app->start_selection_probe = selection_probe(app, *dictation_app);
    dictation_app->speech = dictation_speech(weak);
    dictation_app->run_speak_last_output = [weak] { start_speak_last_output(weak); };
    dictation_app->run_speak_selection = [weak] { start_speak_selection(weak); };
    dictation_app->run_translate_selection = [weak] { start_translate_selection(weak); };
    // The weak handle is passed through unlocked; the pipeline start locks it itself and drops the
    // request if the application is gone.
    dictation_app->run_dictation_pipeline = [weak](dictation::PipelineRequest request) {
        start_dictation_pipeline(weak, std::move(request));
    };
    dictation_app->cancel_current_operation = [weak] {
        if (const auto app = weak.lock())
            cancel_current_operation(app);
    };
    return dictation_app;
}

std::expected<void, std::string> create_transcription_coordinator(const shell::AppHandle& app) {
    const auto dictation_app = make_dictation_app(app);
    // Created before anything is put into the state, so a failure returns its error and leaves
    // neither the dictation state nor a coordinator behind.
    auto coordinator = coordinator::ChannelTranscriptionCoordinator::create({.app = dictation_app});
    if (!coordinator)
        return std::unexpected(coordinator.error());
    // From here the pipeline set-up can find the dictation object, which it needs both to gather
    // services and to reset the desktop after an early stop.
    app->manage(std::make_shared<DictationAppState>(DictationAppState{dictation_app}));
    // Converted to the interface type on purpose: the pipeline start asks the state for
    // `actions::TranscriptionCoordinator`, not for the concrete channel class.
    app->manage(std::shared_ptr<actions::TranscriptionCoordinator>(std::move(*coordinator)));
    return {};
}

}  // namespace wim_dax::app
