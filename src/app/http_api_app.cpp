/*
 * Gives the local HTTP API its view of the application. Small adapters implement the API's
 * interfaces; they hold the application weakly and lock it at each call, so a request that arrives
 * after the application ended gets an empty answer, an error or no effect. http_api_route_state
 * registers these adapters with the application and puts them in the route state beside managers
 * looked up once. Services that are made later than the route state are reached through adapters
 * that repeat the lookup at each call.
 */
#include "app/http_api_app.h"

#include <chrono>
#include <future>

#include "actions/dictation/transcription_coordinator.h"
#include "app/cancellation.h"
#include "app/detail_windows.h"
#include "app/dictation_pipeline_setup.h"
#include "app/file_transcription_setup.h"
#include "app/main_window.h"
#include "app/shortcut_setup.h"
#include "app/startup_phases.h"
#include "app/tray.h"
#include "app/tts_commands_setup.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "core/secrets/loopback_token.h"
#include "core/secrets/secrets.h"
#include "correction_tracker/correction_store.h"
#include "file_transcription/transcribe_file.h"
#include "history/history_manager.h"
#include "http_api/app_control.h"
#include "http_api/audio_file_transcriber.h"
#include "http_api/caller_audio_file.h"
#include "http_api/correction_route_store.h"
#include "http_api/file_transcription_source.h"
#include "http_api/manager_speech_synthesis.h"
#include "http_api/missing_services.h"
#include "http_api/reader_audio_source.h"
#include "http_api/reader_transform_source.h"
#include "http_api/shortcut_bindings.h"
#include "http_api/speech_synthesis.h"
#include "http_api/story_renders.h"
#include "http_api/story_sound_generator.h"
#include "http_api/text_previews.h"
#include "models/model_manager.h"
#include "models/model_services.h"
#include "models/speech_services.h"
#include "models/transcription_control.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/tasks/task_runtime.h"
#include "screen_context/context_capture_manager.h"
#include "screen_context/ocr_models/ocr_commands.h"
#include "settings/settings_service.h"
#include "story_studio/commands/story_sound_generation.h"
#include "tts/commands/speech_core.h"
#include "tts/sidecar/sidecar_manager.h"

namespace wim_dax::app {
namespace {

// The longest a route waits for the main thread to list the windows; after that it answers with an
// empty list.
constexpr auto kWindowListLimit = std::chrono::seconds(5);

// The answer of one window list; a listing dropped unrun (the loop ended) answers none.
struct WindowListing {
    // A promise accepts one value, and a second set_value throws. `answered` records that the
    // value was given, so the destructor does not give another.
    std::promise<std::vector<http_api::AppWindowInfo>> windows;
    bool answered = false;

    // Call at most once for each listing.
    void answer(std::vector<http_api::AppWindowInfo> list) {
        answered = true;
        windows.set_value(std::move(list));
    }
    // A promise destroyed without a value makes get() on its future throw broken_promise; the
    // empty list takes the place of that exception.
    ~WindowListing() {
        if (!answered) {
            windows.set_value({});
        }
    }
};

// Main thread.
std::vector<http_api::AppWindowInfo> window_infos(const shell::WindowHost& host) {
    std::vector<http_api::AppWindowInfo> windows;
    for (auto& label : host.webview_labels()) {
        // The state is read while `label` still holds its text. The label is moved into the result
        // only afterwards, which is why the loop takes it by non-const reference.
        auto state = host.window_state(label);
        windows.push_back({.label = std::move(label),
                           .title = std::move(state.title),
                           .visible = state.visible,
                           .focused = state.focused,
                           .minimized = state.minimized});
    }
    return windows;
}

// Calls that reach the shell run on the main thread; the routes wait only for the list.
class ShellAppControl final : public http_api::AppControl {
public:
    // The reference is weak because this object is itself registered with the application; a
    // strong one would form a cycle and neither would be released.
    explicit ShellAppControl(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}

    void cancel_current_operation() override {
        if (const auto app = app_.lock()) {
            // The `app::` prefix is needed: without it the name would find this member function
            // instead of the free function of the same name. The local variable `app` does not
            // interfere, since only namespaces and types are considered before `::`. The three
            // methods below rely on the same rule.
            app::cancel_current_operation(app);
        }
    }

    void show_main_window() override {
        if (const auto app = app_.lock()) {
            app::show_main_window(app);
        }
    }

    // Opens the window as the page's own commands do, creating it when it is not there yet.
    void show_detail_window(std::string_view section) override {
        if (const auto app = app_.lock()) {
            app::show_detail_window(app, std::string(section));
        }
    }

    void set_tray_visibility(bool visible) override {
        if (const auto app = app_.lock()) {
            app::set_tray_visibility(app, visible);
        }
    }

    // GTK answers on its own thread only: the list is taken there and waited for.
    std::vector<http_api::AppWindowInfo> list_windows() override {
        const auto app = app_.lock();
        if (!app) {
            return {};
        }
        // Shared between this call and the posted closure, because either can finish last. If the
        // main thread is busy for 7 seconds, the route gives up after 5 with an empty list, and
        // the closure later fills a listing that still exists but that nobody reads.
        auto listing = std::make_shared<WindowListing>();
        auto listed = listing->windows.get_future();
        // The closure waits in the loop's queue: it must not keep the application alive.
        const auto posted = app->run_on_main_thread([weak = app_, listing] {
            // The closure locks the application again, since it may have ended while the closure
            // was queued.
            if (const auto app = weak.lock()) {
                listing->answer(window_infos(app->windows()));
            }
        });
        // A refused post is tested first, so the route does not wait for a closure that was not
        // accepted. An empty list therefore means either that there are no windows or that no
        // answer came in time.
        if (!posted || listed.wait_for(kWindowListLimit) != std::future_status::ready) {
            return {};
        }
        return listed.get();
    }

    // Unlike the window calls above, this one reports an ended application to its caller.
    std::expected<void, std::string> broadcast(std::string_view event,
                                               const nlohmann::ordered_json& payload) override {
        const auto app = app_.lock();
        if (!app) {
            return std::unexpected(std::string("The application has ended."));
        }
        // The shell's events carry plain JSON objects, whose keys are sorted.
        return app->events().emit(event, nlohmann::json(payload));
    }

private:
    std::weak_ptr<shell::App> app_;
};

// Resolves the engine at each call, so a change in the settings or in the registered managers
// takes effect with the next request.
class AppFileTranscriptionSource final : public http_api::FileTranscriptionSource {
public:
    explicit AppFileTranscriptionSource(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}

    std::shared_ptr<stt::FileTranscriber> resolve_file_transcription_manager() override {
        const auto app = app_.lock();
        if (!app) {
            return nullptr;
        }
        const auto services = file_transcription_services(app);
        // The settings are tested before the bundle is handed on; without them the caller gets
        // null, the same answer as for an ended application.
        return services.settings ? file_transcription::resolve_file_transcription_manager(services)
                                 : nullptr;
    }

private:
    std::weak_ptr<shell::App> app_;
};

// The shared objects are looked up at every call, as the transcribe_file command finds them.
class AppAudioFileTranscriber final : public http_api::AudioFileTranscriber {
public:
    explicit AppAudioFileTranscriber(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}

    // The checks run from the service's side to the caller's: a missing sidecar manager or
    // correction store gives 503, then an unreadable recording gives 400, and only then does the
    // transcription start. With no store and a broken file the answer is therefore 503, and the
    // file is not examined. An ended application is reported as a missing sidecar manager.
    std::expected<history::TranscriptionFileResult, http_api::AudioFileFailure> transcribe_file(
        const file_access::FileSource& input) override {
        const auto app = app_.lock();
        if (!app || !app->try_state<tts::sidecar::LocalSidecarManager>()) {
            return std::unexpected(
                http_api::AudioFileFailure{503, std::string(http_api::kNoSidecarManager)});
        }
        const auto store = app->try_state<correction_tracker::CorrectionStore>();
        if (!store) {
            return std::unexpected(
                http_api::AudioFileFailure{503, std::string(http_api::kNoCorrectionStore)});
        }
        // The caller's file, not the program, is at fault for a recording that cannot be read.
        if (auto unreadable = file_transcription::unreadable_audio_file(input)) {
            return std::unexpected(http_api::AudioFileFailure{400, std::move(*unreadable)});
        }
        auto result =
            file_transcription::transcribe_file(file_transcription_services(app), *store, input);
        if (!result) {
            // The status is derived from the error text, so it must be computed before the next
            // line moves that text away.
            const int status = http_api::failure_status(result.error(), http_api::kUnreadableAudio);
            return std::unexpected(http_api::AudioFileFailure{status, std::move(result.error())});
        }
        return std::move(*result);
    }

private:
    std::weak_ptr<shell::App> app_;
};

// The Reader's commands are registered after the local API's state is made.
class AppReaderTransformSource final : public http_api::ReaderTransformSource {
public:
    explicit AppReaderTransformSource(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}

    // Null means either that the application has ended or that the Reader's commands are not
    // registered yet. The second case can pass, so callers should ask again rather than keep a
    // null answer.
    std::shared_ptr<const reader::ReaderTransformServices> reader_transform_services() override {
        const auto app = app_.lock();
        return app ? app->try_state<reader::ReaderTransformServices>() : nullptr;
    }

private:
    std::weak_ptr<shell::App> app_;
};

// The Reader audio services are made after the local API's state.
class AppReaderAudioSource final : public http_api::ReaderAudioSource {
public:
    explicit AppReaderAudioSource(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}

    // Null has the same two meanings as in the transform source above. A non-null result is a
    // strong reference, so the services stay alive while the route uses them.
    std::shared_ptr<const tts::reader_audio::ReaderAudioServices> reader_audio_services() override {
        const auto app = app_.lock();
        return app ? app->try_state<tts::reader_audio::ReaderAudioServices>() : nullptr;
    }

private:
    std::weak_ptr<shell::App> app_;
};

// The Story Studio's renders need the application itself.
class AppStoryRenders final : public http_api::StoryRenders {
public:
    explicit AppStoryRenders(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}

    story_studio::StoryRenderEnqueueResult enqueue_story_render(
        story_studio::StoryRenderRequest request) override {
        const auto app = app_.lock();
        if (!app) {
            // The render id is handed back even when the application is gone, so the caller can
            // still match the answer to its request; the other fields keep their defaults.
            return {.render_id = std::move(request.render_id)};
        }
        return story_studio::enqueue_story_render(app, std::move(request));
    }

    void render_story(story_studio::StoryRenderRequest request,
                      story_studio::StoryCancelFlag cancel,
                      threads::Sender<story_studio::StoryRenderAnswer> answer) override {
        // When the application has ended, the function returns without sending on `answer`, and
        // the sender is destroyed with the other arguments.
        if (const auto app = app_.lock()) {
            story_studio::run_story_render_on_own_runtime(app, std::move(request),
                                                          std::move(cancel), std::move(answer));
        }
    }

private:
    std::weak_ptr<shell::App> app_;
};

// The shortcuts are set up after the local API: they are looked up at every call.
class AppShortcutBindings final : public http_api::ShortcutBindings {
public:
    explicit AppShortcutBindings(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}

    // The handle is held until the change has returned, so the shortcuts cannot be released in the
    // middle of it.
    std::expected<shortcut::BindingResponse, std::string> change_binding(
        const std::string& id, const std::string& binding) override {
        const auto handle = shortcuts();
        if (!handle) {
            return std::unexpected(std::string(kNoShortcuts));
        }
        return shortcut::change_binding(*handle, id, binding);
    }
    std::expected<shortcut::BindingResponse, std::string> reset_binding(
        const std::string& id) override {
        const auto handle = shortcuts();
        if (!handle) {
            return std::unexpected(std::string(kNoShortcuts));
        }
        return shortcut::reset_binding(*handle, id);
    }

private:
    static constexpr std::string_view kNoShortcuts = "Global shortcuts are not set up.";

    // Both reasons for having no shortcuts, an ended application and shortcuts not set up yet,
    // give null, so the two callers above refuse with one text for both.
    std::shared_ptr<shortcut::AppHandle> shortcuts() const {
        const auto app = app_.lock();
        return app ? global_shortcuts(*app) : nullptr;
    }
    std::weak_ptr<shell::App> app_;
};

// Registered with the application so that the route state's references hold while it runs.
// The previews look the pipeline's parts up at every call: they are registered after the
// local API's state is made.
class AppTextPreviews final : public http_api::TextPreviews {
public:
    // Takes the strong handle but stores it weakly, like the adapters that accept a weak pointer.
    explicit AppTextPreviews(const shell::AppHandle& app) : app_(app) {}

    std::expected<text_rules::PostProcessResult, std::string> refine(
        std::string_view text, const std::optional<std::string>& app_bundle_id_override) override {
        const auto app = app_.lock();
        if (!app) {
            return std::unexpected("The application is shutting down.");
        }
        // The lock taken above keeps the application alive for the whole refinement; the parts of
        // the pipeline are found through it.
        return preview_refinement(app, text, app_bundle_id_override);
    }
    // Null after the application has ended; refine reports that same case as an error text
    // instead.
    std::shared_ptr<text_rules::PreviewTextStages> stages() override {
        const auto app = app_.lock();
        return app ? shared_preview_text_stages(app) : nullptr;
    }

private:
    std::weak_ptr<shell::App> app_;
};

// The generation registers its cancel flag under the render id, so the Story Studio's own cancel
// command stops a generation the local API started.
class AppStorySoundGenerator final : public http_api::StorySoundGenerator {
public:
    explicit AppStorySoundGenerator(const shell::AppHandle& app) : app_(app) {}

    // The outcome comes back as the return value: either the finished audio item or an error text.
    // The request is only borrowed for the call.
    std::expected<story_studio::StoryAudioItem, std::string> generate(
        const story_studio::GenerateStorySoundRequest& request) override {
        const auto app = app_.lock();
        if (!app) {
            return std::unexpected("The application is shutting down.");
        }
        return story_studio::spawn_story_sound_generation(app, request);
    }

private:
    std::weak_ptr<shell::App> app_;
};

// The template argument is written out at each use so that `service` is already a pointer to the
// interface when manage sees it. The adapter is then registered under the interface and not under
// its own class, which is private to this namespace.
template <typename Interface>
std::shared_ptr<Interface> managed(const shell::AppHandle& app,
                                   std::shared_ptr<Interface> service) {
    // The application gets one reference and the caller the other, so the same object can go
    // straight into the route state's initializer.
    app->manage(service);
    return service;
}

}  // namespace

// Call this after the managers that are looked up directly here are registered: a null found now
// stays null in the route state. The adapters are exempt, since they search again at each request.
// Calling it also changes the application, because the adapters are registered on the way.
http_api::RouteState http_api_route_state(
    const shell::AppHandle& app, std::weak_ptr<http_api::CorrectionRouteStore> corrections) {
    auto control = managed<http_api::AppControl>(app, std::make_shared<ShellAppControl>(app));
    const auto speech_manager = app->try_state<tts::TtsManager>();
    // Without a TtsManager nothing is registered for speech synthesis and `speech` is null. The
    // adapter around the manager is made only when there is a manager to hold.
    const auto speech =
        speech_manager
            ? managed<http_api::SpeechSynthesis>(
                  app, std::make_shared<http_api::ManagerSpeechSynthesis>(speech_manager))
            : nullptr;
    // Two kinds of members stand side by side. Those from try_state are fixed here and may be
    // null; those from `managed` are non-null objects whose methods can still answer that a
    // service is absent. A service registered later than this call needs the second kind: the
    // shortcuts, for example, are set up after the local API, so a direct lookup here would find
    // nothing.
    return http_api::RouteState(
        app->try_state<core::LoopbackToken>(), app->try_state<settings::SettingsService>(),
        std::move(corrections),
        {.coordinator = app->try_state<actions::TranscriptionCoordinator>(),
         .recording = app->try_state<audio_toolkit::recording::AudioRecordingManager>(),
         .transcription = app->try_state<models::TranscriptionControl>(),
         .history = app->try_state<history::HistoryManager>(),
         .app = control,
         .speech = speech,
         .file_transcription = managed<http_api::FileTranscriptionSource>(
             app, std::make_shared<AppFileTranscriptionSource>(app)),
         .audio_files = managed<http_api::AudioFileTranscriber>(
             app, std::make_shared<AppAudioFileTranscriber>(app)),
         .screen_context = app->try_state<screen_context::ContextCaptureManager>(),
         .shortcuts =
             managed<http_api::ShortcutBindings>(app, std::make_shared<AppShortcutBindings>(app)),
         .commands = app->try_state<platform::CommandDispatcher>(),
         .runtime = app->try_state<tasks::TaskRuntime>(),
         .models = app->try_state<models::ModelManager>(),
         .speech_models = app->try_state<models::TtsManager>(),
         .events = app->event_sink(),
         .secrets = core::secret_store(),
         .ocr_models = app->try_state<screen_context::ocr_models::OcrCommandServices>(),
         .previews = managed<http_api::TextPreviews>(app, std::make_shared<AppTextPreviews>(app)),
         .reader_transforms = managed<http_api::ReaderTransformSource>(
             app, std::make_shared<AppReaderTransformSource>(app)),
         .sounds = managed<http_api::StorySoundGenerator>(
             app, std::make_shared<AppStorySoundGenerator>(app)),
         .reader_audio =
             managed<http_api::ReaderAudioSource>(app, std::make_shared<AppReaderAudioSource>(app)),
         .stories = managed<http_api::StoryRenders>(app, std::make_shared<AppStoryRenders>(app)),
         .speech_commands = manage_speech_core(app),
         .missing = app->try_state<StartupReport>()});
}

}  // namespace wim_dax::app
