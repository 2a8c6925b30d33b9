/*
 * Runs the selection shortcuts (translate, speak, speak the last output) and a dictation's
 * read-back against the running application. A request locks a weak application handle, gathers
 * its services from the application's state at that moment and passes them to the selection code.
 * A request that comes before the required services exist therefore ends in a logged warning. The
 * services carry callbacks through which the selection code delivers text, shows the main window
 * and starts blocking work.
 */
#include "app/selection_actions_setup.h"

#include "actions/dictation_context.h"
#include "actions/selection/selection_actions.h"
#include "actions/text_output/deliver_text.h"
#include "app/dictation_pipeline_setup.h"
#include "app/dictation_setup.h"
#include "app/log_targets.h"
#include "app/main_window.h"
#include "app/speech_output_setup.h"
#include "platform/log/log.h"
#include "platform/tasks/task_runtime.h"
#include "screen_context/context_capture_manager.h"
#include "settings/settings_types.h"

namespace wim_dax::app {
namespace {

namespace selection = actions::selection;
using WeakApp = std::weak_ptr<shell::App>;

// The desktop of the application: the clipboard and keys of the copy, the paste of the answer,
// and the speech manager.
std::optional<selection::SelectionActionServices> selection_services(const shell::AppHandle& app) {
    const auto dictation = app->try_state<DictationAppState>();
    const auto settings = app->try_state<settings::SettingsService>();
    const auto runtime = app->try_state<tasks::TaskRuntime>();
    const auto previews = app->try_state<post_processing::PreviewManager>();
    // The shortcut asks for a translation whatever the dictation's output mode.
    auto translate = shared_translation(app, true);
    // These five are required for every action, so even speaking a selection waits until
    // translation is available. The clipboard, input, history and screen context are looked up
    // without a check and passed on as found, null included.
    if (!dictation || !settings || !runtime || !previews || !translate)
        return std::nullopt;
    auto clipboard = app->try_state<clipboard::Clipboard>();
    auto input = app->try_state<input_synthesis::InputSynthesisState>();
    // Takes its own copies of `clipboard` and `input`, so it has to be built before they are moved
    // into the capture services below. The `deliver` callback then carries a copy of this struct.
    const actions::text_output::TextOutputServices output{
        .clipboard = clipboard, .input = input, .front_app = dictation->app->front_app};
    auto context = app->try_state<screen_context::ContextCaptureManager>();
    // The settings service goes in as a plain pointer, so these services do not keep it alive; the
    // application's state must.
    return selection::SelectionActionServices{
        .settings = settings.get(),
        .events = app->event_sink(),
        .capture = {.clipboard = std::move(clipboard),
                    .input = std::move(input),
                    .front_app = dictation->app->front_app},
        .tts = selection_speech(app),
        .history = app->try_state<history::HistoryManager>(),
        .previews = previews,
        .show_main_window =
            [weak = WeakApp(app)] {
                // The callback does not keep the application alive; once it is gone, the request
                // to show the window does nothing.
                if (const auto app = weak.lock())
                    show_main_window(app);
            },
        .translate = std::move(translate),
        .deliver =
            [output](std::string_view text, const settings::AppSettings& settings) {
                namespace text_output = actions::text_output;
                // Two outcomes count as failure for the caller: an error from the delivery itself,
                // and a delivery that finished but has a note to report. Only a delivery without a
                // note returns success.
                const auto delivered =
                    text_output::deliver_text(text, output, settings, std::nullopt);
                if (!delivered)
                    return std::expected<void, std::string>(std::unexpected(delivered.error()));
                // A text left on the clipboard or nowhere replaced nothing: the user is told.
                if (const auto note = text_output::delivery_note(delivered->delivery))
                    return std::expected<void, std::string>(std::unexpected(std::string(*note)));
                return std::expected<void, std::string>();
            },
        .screen_context_metadata =
            [context] {
                return std::optional(actions::screen_context_history_metadata(context.get()));
            },
        .spawn =
            [weak = std::weak_ptr(runtime)](std::function<void()> task) {
                // A stopped runtime and a refused task end the same way: the task never runs, and
                // the log is the only sign, since this callback returns nothing.
                if (const auto runtime = weak.lock(); !runtime || !runtime->spawn_blocking(task))
                    log::error(kRootLogTarget,
                               "OS can't spawn worker thread: the shared runtime has stopped");
            },
    };
}

// A dictation's read-back, spoken as the shortcut playback is, without a history entry.
class SelectionReadback final : public actions::text_output::SpeechReadback {
public:
    explicit SelectionReadback(WeakApp app) : app_(std::move(app)) {}

    void spawn_tts_shortcut_playback(actions::text_output::TtsSpeakRequest request) override {
        const auto app = app_.lock();
        // Gathered anew for each read-back, so one that came too early does not spoil the next.
        const auto services = app ? selection_services(app) : std::nullopt;
        if (!services) {
            log::warn(kRootLogTarget, "The read-back was not spoken: the application is not ready");
            return;
        }
        selection::spawn_tts_shortcut_playback(*services,
                                               {.text = std::move(request.text),
                                                .locale = std::move(request.locale),
                                                .trigger = std::move(request.trigger)},
                                               std::nullopt);
    }

private:
    WeakApp app_;
};

// The body is a plain function pointer and can capture nothing, so what it needs must come through
// the services. `what` opens the warning, as in "The selection was not spoken: the application has
// not finished starting".
void start_selection_task(const WeakApp& weak,
                          void (*body)(const selection::SelectionActionServices&),
                          std::string_view what) {
    const auto app = weak.lock();
    // An application that is already gone is passed over silently; only one that is not ready yet
    // is logged.
    if (!app)
        return;
    auto services = selection_services(app);
    if (!services) {
        log::warn(kRootLogTarget, "{}: the application has not finished starting", what);
        return;
    }
    // Builds the task around the moved services and calls it at once on the caller's thread.
    selection::selection_task(std::move(*services), body)();
}

}  // namespace

void start_translate_selection(const WeakApp& weak) {
    start_selection_task(weak, &selection::run_translate_selection,
                         "The selection was not translated");
}

void start_speak_selection(const WeakApp& weak) {
    start_selection_task(weak, &selection::run_speak_selection, "The selection was not spoken");
}

void start_speak_last_output(const WeakApp& weak) {
    start_selection_task(weak, &selection::run_speak_last_output, "The last output was not spoken");
}

std::shared_ptr<actions::text_output::SpeechReadback> selection_speech_readback(
    const shell::AppHandle& app) {
    // Only a weak handle is stored, so this can be created before the selection services are ready
    // and does not extend the application's life.
    return std::make_shared<SelectionReadback>(app);
}

}  // namespace wim_dax::app
