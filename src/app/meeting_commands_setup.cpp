/*
 * Collects what the meeting commands need from the application's registered managers, packs it
 * into shared service structs and registers the commands with the dispatcher. The services are
 * looked up once, so the managers meant to take part must be registered before this runs. The
 * analysis host is the exception: it asks the application anew at each call, through a weak
 * handle, and has an answer ready for a manager that is absent.
 */
#include "app/meeting_commands_setup.h"

#include "app/command_registration.h"
#include "app/file_transcription_setup.h"
#include "app/local_llm_runtime.h"
#include "app/outliving.h"
#include "app/tray.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "commands/meetings/meeting_commands.h"
#include "core/secrets/secrets.h"
#include "history/history_manager.h"
#include "meeting_capture/native_meeting_bridge.h"
#include "models/model_manager.h"
#include "settings/app_settings.h"
#include "settings/settings_service.h"
#include "stt/transcription_manager.h"

namespace wim_dax::app {
namespace {

// Meeting analysis's view of the application's managers, as registered when it asks.
class AppMeetingAnalysisHost final : public meeting_capture::MeetingAnalysisHost {
public:
    explicit AppMeetingAnalysisHost(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}

    // Default settings stand in when the service is not registered or the application has gone, so
    // callers get a usable value either way.
    settings::AppSettings get_settings() override {
        const auto settings = state<settings::SettingsService>();
        return settings ? settings->get_settings() : settings::AppSettings{};
    }
    history::SpeechAnalysisModels resolve_speech_analysis_models() override {
        // A registered history manager decides the models; the settings are read directly only
        // without one.
        if (const auto history = state<history::HistoryManager>()) {
            return history::resolve_speech_analysis_models(*history);
        }
        const auto settings = get_settings();
        // Filled by position: the ASR model, then diarization, then emotion. Reordering these
        // lines would swap the models without a compile error if the members share a type.
        return {settings.file_transcription_asr_model_id,
                settings.file_transcription_diarization_model_id,
                settings.file_transcription_emotion_model_id};
    }
    std::optional<models::EngineType> model_engine(std::string_view model_id) override {
        const auto models = state<models::ModelManager>();
        // A missing model manager and an unknown model id end in the same empty result, so the
        // caller cannot tell them apart.
        const auto info = models ? models->get_model_info(model_id) : std::nullopt;
        if (!info) {
            return std::nullopt;
        }
        return info->engine_type;
    }
    bool has_transcription_manager() override {
        // Tells only that the manager is registered, not that a model is loaded or ready.
        return state<stt::TranscriptionManager>() != nullptr;
    }
    bool is_dictation_recording() override {
        const auto recording = state<audio_toolkit::recording::AudioRecordingManager>();
        // With no recording manager, dictation counts as not recording.
        return recording && recording->is_recording();
    }

private:
    template <typename T>
    std::shared_ptr<T> state() const {
        // The strong handle lasts for this lookup only, while the returned pointer keeps the
        // manager itself alive for the caller. Null means either that the application has gone or
        // that no such state is registered.
        const auto app = app_.lock();
        return app ? app->try_state<T>() : nullptr;
    }

    // Weak, because this host lives inside the services given to the commands; a strong handle
    // there could hold the application past its end.
    std::weak_ptr<shell::App> app_;
};

std::shared_ptr<const meeting_capture::MeetingAnalysisServices> meeting_analysis_services(
    const shell::AppHandle& app, std::shared_ptr<meeting_capture::MeetingCaptureManager> manager) {
    // The chat client reaches the built-in local model server through this context, which keeps
    // the server alive.
    std::shared_ptr<const llm::LlmAppContext> llm_context;
    // Without a registered runtime the context stays null and goes into the services that way.
    if (const auto local_llm = app->try_state<LocalLlmRuntime>()) {
        // The context holds a plain pointer to a server that is a member of the runtime. Binding
        // the runtime's handle to the context keeps that pointer valid for as long as anyone holds
        // the context.
        llm_context = outliving(std::make_shared<const llm::LlmAppContext>(
                                    llm::LlmAppContext{.local_llm = &local_llm->server}),
                                {local_llm});
    }
    return std::make_shared<const meeting_capture::MeetingAnalysisServices>(
        meeting_capture::MeetingAnalysisServices{
            .manager = std::move(manager),
            .events = app->event_sink(),
            .runtime = app->try_state<tasks::TaskRuntime>(),
            .host = std::make_shared<AppMeetingAnalysisHost>(app),
            .transcriber = history_file_transcriber(app),
            .secrets = core::secret_store(),
            .llm = std::move(llm_context)});
}

}  // namespace

void register_meeting_commands(const shell::AppHandle& app,
                               platform::CommandDispatcher& dispatcher) {
    auto manager = app->try_state<meeting_capture::MeetingCaptureManager>();
    // With no meeting manager there is nothing for the commands to work on, so none of them is
    // registered.
    if (!manager) {
        return;
    }
    // The sound server's capture, unless another was registered.
    auto bridge = app->try_state<meeting_capture::MeetingCaptureBridge>();
    if (!bridge) {
        bridge = std::make_shared<meeting_capture::NativeMeetingBridge>();
    }
    // As with the bridge, a default fills the gap, so the command services hold an opener even
    // when none was registered.
    auto opener = app->try_state<opener::Opener>();
    if (!opener) {
        opener = std::make_shared<opener::HeadlessOpener>();
    }
    // The tray offers to stop a recording only while one runs.
    auto refresh_tray = [weak = std::weak_ptr<shell::App>(app)] {
        // The closure may outlive the application inside the recording services; then it does
        // nothing.
        if (const auto live = weak.lock()) {
            rebuild_tray_menu(live);
        }
    };
    // The bridge is copied here and moved into the command services further down, so recording and
    // commands act on one and the same capture object.
    meeting_capture::MeetingRecordingServices recording{
        .bridge = bridge,
        .events = app->event_sink(),
        .clock = audio_toolkit::recording::steady_monotonic_clock(),
        .refresh_tray = std::move(refresh_tray)};
    // Takes its own copy of the manager's handle, so it has to run before the next statement moves
    // `manager` away and leaves it null.
    auto analysis = meeting_analysis_services(app, manager);
    auto services = std::make_shared<const commands::meetings::MeetingCommandServices>(
        commands::meetings::MeetingCommandServices{.manager = std::move(manager),
                                                   .bridge = std::move(bridge),
                                                   .opener = std::move(opener),
                                                   .events = app->event_sink(),
                                                   .runtime = app->try_state<tasks::TaskRuntime>(),
                                                   .recording = std::move(recording),
                                                   .analysis = std::move(analysis)});
    report_registration("meeting",
                        commands::meetings::register_meeting_commands(dispatcher, services));
}

}  // namespace wim_dax::app
