/*
 * Gives each stopped dictation the services it needs and hands the run to the blocking pool.
 * Registration puts the shared model clients, the secret store and the history retry into the
 * application state; the other entry points look them up there and answer with an empty, null or
 * error result while they are absent. A stop gathers its services first: if a required manager is
 * missing, the recording is thrown away, otherwise services and run move together into one pool
 * task. Lifetimes matter throughout, since several services refer by reference or raw pointer to
 * objects that another handle has to keep alive.
 */
#include "app/dictation_pipeline_setup.h"
#include "app/command_registration.h"

#include "actions/dictation/recording_overlay.h"
#include "actions/llm_providers.h"
#include "actions/pipeline/dictation_pipeline.h"
#include "actions/preview_command.h"
#include "actions/preview_text_stages.h"
#include "app/correction_learning_setup.h"
#include "app/dictation_setup.h"
#include "app/log_targets.h"
#include "app/outliving.h"
#include "app/screen_context_setup.h"
#include "app/selection_actions_setup.h"
#include "app/speech_output_setup.h"
#include "app/startup_tasks.h"
#include "app/telemetry.h"
#include "commands/refinement_preview/refinement_preview_commands.h"
#include "history/held_dictations.h"
#include "overlay/recording_overlay.h"
#include "platform/accessibility/accessibility_service.h"
#include "platform/accessibility/service_accessibility.h"
#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/input_synthesis.h"
#include "platform/log/log.h"
#include "platform/tasks/task_runtime.h"
#include "settings/app_settings.h"

namespace wim_dax::app {
namespace {

namespace dictation = actions::dictation;
namespace text_output = actions::text_output;
using WeakApp = std::weak_ptr<shell::App>;

// How long the overlay says that an entry could not be stored.
constexpr std::chrono::seconds kSaveNoticeHold{6};

// The recording overlay comes up over whatever the user works in and says it.
class OverlaySaveNotice final : public text_output::HistorySaveNotice {
public:
    // Weak because this notice goes to the history retry, which the application state itself
    // holds; a strong handle here could keep the application alive through its own state.
    explicit OverlaySaveNotice(WeakApp app) : app_(std::move(app)) {}
    void history_save_failed(const std::string&) override {
        const auto app = app_.lock();
        // With the application gone or no dictation state yet, nothing is shown. The failure text
        // is ignored: the overlay gets the fixed "save-failed" key.
        if (const auto state = app ? app->try_state<DictationAppState>() : nullptr)
            dictation::show_overlay_notice(*state->app, "save-failed", kSaveNoticeHold);
    }

private:
    WeakApp app_;
};

// Shared by the runs and previews. The object has to stay at one address once `llm` is made,
// because that client is built on a pointer to `llm_context`; it is therefore made on the heap and
// passed around by shared pointer, never copied.
struct DictationPipelineParts {
    // Declared before `llm` so that it is destroyed after the client that points to it. It holds a
    // raw pointer to the local model server, whose runtime has to be kept alive separately.
    llm::LlmAppContext llm_context;
    std::shared_ptr<llm::LlmClient> llm;
    std::shared_ptr<llm::PlatformLanguageModel> platform_llm =
        std::make_shared<actions::BridgePlatformLanguageModel>();
    std::shared_ptr<secrets::SecretStore> secrets;
    std::shared_ptr<accessibility::Accessibility> accessibility =
        std::make_shared<accessibility::ServiceAccessibility>(
            accessibility::default_accessibility_service());
    // One for every dictation, so that held entries are tried in order.
    std::shared_ptr<text_output::HistorySaveRetry> history_retry;
};

// The recording overlay's notice of a text left on the clipboard, run on the main thread.
class OverlayDeliveryNotice final : public text_output::DeliveryNotice {
public:
    explicit OverlayDeliveryNotice(WeakApp app) : app_(std::move(app)) {}
    void show_delivery_notice(const std::string& text) override {
        const auto app = app_.lock();
        if (!app)
            return;
        // Captures the text by value and the application weakly, because the task may run after
        // this call has returned and after the application has begun to go away.
        auto posted = app->run_on_main_thread([weak = app_, text] {
            const auto app = weak.lock();
            // Looked up when the task runs, not when it is posted, so an overlay made in between
            // is still found. Without one the notice is dropped silently; the warning below covers
            // only a failed post.
            if (const auto overlay = app ? app->try_state<overlay::RecordingOverlay>() : nullptr)
                overlay->show_notice_overlay(text);
        });
        if (!posted)
            log::warn(kRootLogTarget, "Failed to show the delivery notice: {}", posted.error());
    }

private:
    WeakApp app_;
};

// Gathers a fresh set of services from the state. Six entries are required, and lacking one of
// them gives nullopt, which callers take as set-up not being finished. The remaining lookups, such
// as the screen context, corrections, clipboard and input, are passed on as found and may be null.
std::optional<actions::pipeline::PipelineServices> pipeline_services(const shell::AppHandle& app) {
    const auto dictation_state = app->try_state<DictationAppState>();
    const auto parts = app->try_state<DictationPipelineParts>();
    const auto transcription = app->try_state<stt::TranscriptionManager>();
    const auto history = app->try_state<history::HistoryManager>();
    const auto runtime = app->try_state<tasks::TaskRuntime>();
    const auto previews = app->try_state<post_processing::PreviewManager>();
    if (!dictation_state || !parts || !transcription || !history || !runtime || !previews)
        return std::nullopt;
    const auto& dictation_app = *dictation_state->app;
    // Not part of the check above: a missing clipboard or input does not stop the run. The same
    // two handles serve both the capture and the output.
    auto clipboard = app->try_state<clipboard::Clipboard>();
    auto input = app->try_state<input_synthesis::InputSynthesisState>();
    return actions::pipeline::PipelineServices{
        .app = dictation_app,
        .transcription = transcription,
        .context = app->try_state<screen_context::ContextCaptureManager>(),
        .screen_refresh = dictation_refresh_sources(dictation_app.front_app, parts->accessibility),
        .corrections = app->try_state<correction_tracker::CorrectionStore>(),
        .previews = previews,
        .llm = parts->llm,
        .platform_llm = parts->platform_llm,
        .secrets = parts->secrets,
        .translate = shared_translation(app, false),
        .capture = {.clipboard = clipboard, .input = input, .front_app = dictation_app.front_app},
        .accessibility = parts->accessibility,
        .output = {.clipboard = clipboard, .input = input, .front_app = dictation_app.front_app},
        .history = std::make_shared<text_output::ManagerHistorySave>(
            history, app->event_sink(),
            std::make_shared<AppFieldSnapshot>(app, parts->accessibility, history),
            [weak = WeakApp(app)](std::function<void()> task) {
                // Once the application is gone the task is dropped without running.
                if (const auto app = weak.lock())
                    spawn_task(*app, std::move(task));
            },
            parts->history_retry),
        .correction_monitor = std::make_shared<AppCorrectionMonitor>(app, parts->accessibility),
        .speech = selection_speech_readback(app),
        .notice = std::make_shared<OverlayDeliveryNotice>(app),
        .last_output = selection_speech(app),
        .metrics = {.analytics_enabled = &usage_analytics_enabled,
                    .first_dictation_reported = &first_dictation_reported,
                    .send =
                        [weak = std::weak_ptr(runtime)](std::string_view name) {
                            // The runtime is held weakly so that a metric does not keep it alive.
                            // The name is copied into the task because a string_view may point to
                            // text that ends with this call, before the pool gets to it.
                            const auto runtime = weak.lock();
                            if (!runtime || !runtime->spawn_blocking([name = std::string(name)] {
                                    send_launch_metric(name);
                                }))
                                log::warn(kRootLogTarget,
                                          "A usage metric was dropped: the task "
                                          "runtime has stopped");
                        }},
        .spawn_blocking =
            [weak = std::weak_ptr(runtime)](std::function<void()> task) {
                const auto runtime = weak.lock();
                // False when the runtime is gone or refuses the task, so the caller can tell that
                // the work was not taken.
                return runtime && runtime->spawn_blocking(std::move(task));
            },
    };
}

// A stop that comes before set-up finished: the recording is discarded and the desktop goes
// back to rest.
void discard_early_stop(const shell::AppHandle& app, const std::string& binding_id,
                        actions::ProcessingCompletion completion) {
    log::warn(kRootLogTarget,
              "The recording of binding {} was discarded: the application has not finished "
              "starting",
              binding_id);
    // Without the dictation state there is no recorder, tray or overlay to reset, and just the
    // completion is released. The stopped audio is deliberately ignored.
    if (const auto state = app->try_state<DictationAppState>()) {
        (void)state->app->recorder->stop_recording(binding_id);
        state->app->tray->update_tray_icon(dictation::TrayState::Idle);
        dictation::hide_recording_overlay(*state->app);
    }
    // Released last, after the recorder has stopped and the desktop is back at rest, and on both
    // paths, whether or not the state was found.
    completion.release();
}

// The refinement preview and diagnostics commands, over the model clients a dictation uses.
struct PreviewCommandParts {
    // Comes before `services`, which keeps a pointer to it, so it is destroyed after them.
    actions::PostProcessEventTargets targets;
    // Optional so that the object can be made first and the services filled in afterwards, when
    // `targets` has its final address.
    std::optional<commands::refinement_preview::RefinementPreviewServices> services;
};

// Registers nothing if the dispatcher, the settings or the dictation state is absent, so those
// have to be in the application state before the pipeline parts are registered.
void register_preview_commands(const shell::AppHandle& app,
                               const std::shared_ptr<DictationPipelineParts>& parts) {
    const auto dispatcher = app->try_state<platform::CommandDispatcher>();
    const auto settings = app->try_state<settings::SettingsService>();
    const auto dictation = app->try_state<DictationAppState>();
    if (!dispatcher || !settings || !dictation)
        return;
    auto held = std::make_shared<PreviewCommandParts>();
    held->targets.all = &app->events();
    // The services are built from dereferenced clients and settings, so they don't own them;
    // `parts` and `settings` have to live as long as `held`.
    held->services.emplace(commands::refinement_preview::RefinementPreviewServices{
        .settings = *settings,
        .post_process = {*parts->llm, *parts->platform_llm, *parts->secrets, &held->targets},
        .previews = app->try_state<post_processing::PreviewManager>(),
        .context = app->try_state<screen_context::ContextCaptureManager>(),
        .front_app = dictation->app->front_app});
    // The state takes ownership before the commands are registered, because the handlers work on
    // services that live inside `held`, beyond the end of this function.
    app->manage(outliving(held, {parts, settings}));
    report_registration("refinement preview",
                        commands::refinement_preview::register_refinement_preview_commands(
                            *dispatcher, *held->services));
}

}  // namespace

// Call this after the history manager, and the entries the preview commands need, are in the
// state: they are looked up once here and not again.
void register_dictation_pipeline_parts(const shell::AppHandle& app,
                                       std::shared_ptr<secrets::SecretStore> secrets,
                                       const std::shared_ptr<LocalLlmRuntime>& local_llm) {
    auto parts = std::make_shared<DictationPipelineParts>();
    // A raw pointer into the runtime, which is why `local_llm` is passed to `outliving` below.
    parts->llm_context.local_llm = &local_llm->server;
    parts->llm = std::make_shared<actions::ProviderLlmClient>(&parts->llm_context);
    parts->secrets = std::move(secrets);
    // Without a history manager `history_retry` stays null, and that null is what later runs pass
    // to their history save.
    if (const auto history = app->try_state<history::HistoryManager>()) {
        parts->history_retry = std::make_shared<text_output::HistorySaveRetry>(
            history, std::make_shared<OverlaySaveNotice>(app),
            text_output::HistorySaveRetryOptions{.keep_folders =
                                                     history::held_dictation_folders()});
        // The shutdown stops it while the log is still written.
        app->manage(parts->history_retry);
    }
    // `parts` is empty after this move. The returned handle goes both to the state and to the
    // preview commands, so both hold the one that is tied to the local model runtime.
    auto managed = outliving(std::move(parts), {local_llm});
    app->manage(managed);
    register_preview_commands(app, managed);
}

actions::selection::TranslateText shared_translation(const shell::AppHandle& app, bool forced) {
    const auto parts = app->try_state<DictationPipelineParts>();
    if (!parts)
        return {};
    // The function owns `parts`, so the raw secret and context pointers made at each call stay
    // valid even if the application drops its own handle. The settings arrive with the call, so a
    // change applies without asking for a new function.
    return [parts, forced](const std::optional<std::string>& source, const std::string& text,
                           const settings::AppSettings& settings) {
        return text_rules::translate_text(
            source, text, settings, {.secrets = parts->secrets.get(), .llm = &parts->llm_context},
            forced);
    };
}

std::shared_ptr<text_rules::PreviewTextStages> shared_preview_text_stages(
    const shell::AppHandle& app) {
    const auto parts = app->try_state<DictationPipelineParts>();
    if (!parts)
        return nullptr;
    // The stages are built on dereferenced clients rather than on their shared pointers, so the
    // result is tied to `parts`; a caller may then keep it as long as it likes.
    return outliving(std::shared_ptr<text_rules::PreviewTextStages>(
                         std::make_shared<actions::BasicPreviewTextStages>(
                             actions::PostProcessServices{.llm = *parts->llm,
                                                          .platform_llm = *parts->platform_llm,
                                                          .secrets = *parts->secrets})),
                     {parts});
}

std::expected<text_rules::PostProcessResult, std::string> preview_refinement(
    const shell::AppHandle& app, std::string_view text,
    const std::optional<std::string>& app_bundle_id_override) {
    const auto parts = app->try_state<DictationPipelineParts>();
    const auto settings = app->try_state<settings::SettingsService>();
    if (!parts || !settings)
        return std::unexpected("The refinement preview is not ready yet.");
    // A local is enough here: the preview returns its result directly, so the pointer to `targets`
    // is used within this call.
    const actions::PostProcessEventTargets targets{.all = &app->events()};
    return actions::preview_post_process_text(
        {*parts->llm, *parts->platform_llm, *parts->secrets, &targets}, settings->get_settings(),
        text, app_bundle_id_override);
}

std::function<std::optional<std::vector<std::string>>()> live_recognition_hints(
    const WeakApp& weak, const std::string& binding_id) {
    // Resolved now, not inside the function, since a later lookup under the same binding could
    // find another dictation's target. A binding without one gets a default target.
    auto target = dictation::dictation_targets().find(binding_id);
    return [weak, target = target.value_or(dictation::DictationTarget{})] {
        const auto app = weak.lock();
        // Gathers the whole service set anew at each call, so hints become available as soon as
        // the last required manager is registered, even if the first calls gave nullopt.
        const auto services = app ? pipeline_services(app) : std::nullopt;
        return services ? actions::pipeline::live_recognition_hints(*services, target)
                        : std::nullopt;
    };
}

void start_dictation_pipeline(const WeakApp& weak, dictation::PipelineRequest request) {
    const auto app = weak.lock();
    if (!app)
        return;
    // The completion is made before the services are checked, so the early-stop path has one to
    // release as well. The strings are moved out of `request`, so use `run` from here on.
    actions::pipeline::PipelineRun run{.binding_id = std::move(request.binding_id),
                                       .mode = std::move(request.mode),
                                       .mode_label = std::move(request.mode_label),
                                       .stopped_at = request.stop_started,
                                       .run_id = request.run_id,
                                       .completion = actions::ProcessingCompletion(
                                           app->try_state<actions::TranscriptionCoordinator>())};
    auto services = pipeline_services(app);
    const auto runtime = app->try_state<tasks::TaskRuntime>();
    if (!services || !runtime) {
        discard_early_stop(app, run.binding_id, std::move(run.completion));
        return;
    }
    // The run sits behind a shared pointer because a std::function needs a copyable callable,
    // while the run carries a completion that is passed on by moving.
    auto task = [services = std::move(*services),
                 run = std::make_shared<actions::pipeline::PipelineRun>(std::move(run))]() mutable {
        // Moves the run out of the shared pointer, so the task is good for a single execution.
        actions::pipeline::run_dictation_pipeline(services, std::move(*run));
    };
    if (!runtime->spawn_blocking(std::move(task)))
        log::error(kRootLogTarget, "OS can't spawn worker thread: the shared runtime has stopped");
}

}  // namespace wim_dax::app
