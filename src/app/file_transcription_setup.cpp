/*
 * Connects file transcription to the managers registered with the application and puts the file
 * page's commands on the dispatcher. One function gathers the managers into a bundle of services;
 * two adapters, for the watch folders and for the history, build that bundle anew at each
 * transcription, after turning their weak reference into a strong one. Command registration
 * instead takes the bundle once and hands the same pointers to the command groups. It therefore
 * has to run after the managers are registered: one that is absent at that moment stays null for
 * those commands.
 */
#include "app/file_transcription_setup.h"

#include "app/command_registration.h"
#include "app/core_managers.h"
#include "commands/denoise/denoise_commands.h"
#include "commands/file_transcription/audio_file_commands.h"
#include "commands/file_transcription/file_transcription_commands.h"
#include "commands/file_transcription/model_memory_commands.h"
#include "commands/file_transcription/watch_folder_commands.h"
#include "commands/speech_analysis/hugging_face_token_commands.h"
#include "commands/speech_analysis/speech_analysis_commands.h"
#include "core/secrets/secrets.h"
#include "core/storage/storage_paths.h"
#include "file_transcription/speech_analysis_sidecar.h"
#include "file_transcription/transcribe_file.h"
#include "models/service_endpoints.h"
#include "models/stt_model_services.h"
#include "settings/app_settings.h"
#include "stt/servers/sidecar_engines.h"
#include "tts/sidecar/sidecar_manager.h"
#include "tts/speech_runtime_url.h"

namespace wim_dax::app {
namespace {

namespace commands = wim_dax::commands::file_transcription;

// State is looked up by type, and the plain TranscriptionManager type already names the main
// engine. The engine for files is therefore registered inside a FileTranscriptionEngine, which is
// unwrapped here. Without that wrapper the result is null, and the bundle carries an empty `files`
// beside a usable `main`.
std::shared_ptr<stt::TranscriptionManager> file_instance(const shell::AppHandle& app) {
    const auto files = app->try_state<FileTranscriptionEngine>();
    return files ? files->manager : nullptr;
}

// Builds a new object at each call, so two bundles do not share one. It receives a plain pointer
// to the application's events, which does not keep the application alive: whoever uses the result
// must make sure the application still exists.
std::shared_ptr<file_transcription::SpeechAnalysis> speech_analysis(const shell::AppHandle& app) {
    return std::make_shared<file_transcription::SidecarSpeechAnalysis>(&app->events(),
                                                                       core::secret_store());
}

// Each method locks the weak reference for its own duration only. The application can thus end
// between two calls, and every method has an answer for that case.
class AppWatchFolderHost final : public file_transcription::WatchFolderHost {
public:
    explicit AppWatchFolderHost(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}

    // Never fails: when the application has ended or no settings service is registered, the caller
    // gets default-constructed settings and cannot tell them from stored ones.
    settings::AppSettings get_settings() override {
        const auto app = app_.lock();
        const auto settings = app ? app->try_state<settings::SettingsService>() : nullptr;
        return settings ? settings->get_settings() : settings::AppSettings{};
    }
    // Best effort: the event is dropped when the application has ended, and a failed emit is
    // ignored, since the interface returns nothing.
    void emit(std::string_view event, const nlohmann::json& payload) override {
        if (const auto app = app_.lock()) {
            (void)app->events().emit(event, payload);
        }
    }
    // False when the application has ended, when no task runtime is registered or when the runtime
    // itself answers false. In the first two cases the task is destroyed without having run.
    bool spawn_blocking(std::function<void()> task) override {
        const auto app = app_.lock();
        const auto runtime = app ? app->try_state<tasks::TaskRuntime>() : nullptr;
        return runtime && runtime->spawn_blocking(std::move(task));
    }
    // Checks presence only and keeps nothing. The sidecar manager is tested first, so an ended
    // application is reported with the sidecar message, as is an application that lacks both
    // services.
    std::expected<void, std::string> check_managed_state() override {
        const auto app = app_.lock();
        if (!app || !app->try_state<tts::sidecar::LocalSidecarManager>()) {
            return std::unexpected(std::string("SidecarManager not available"));
        }
        if (!app->try_state<correction_tracker::CorrectionStore>()) {
            return std::unexpected(std::string("CorrectionStore not available"));
        }
        return {};
    }
    // `app` and `store` are strong references held until the transcription returns. The store is
    // passed on by reference, so releasing either one earlier could leave that reference dangling
    // in a long run. The store is looked up again here rather than relied on from
    // check_managed_state, because the two are separate calls.
    file_transcription::FileTranscriptionResult transcribe_file(const std::string& path) override {
        const auto app = app_.lock();
        const auto store = app ? app->try_state<correction_tracker::CorrectionStore>() : nullptr;
        if (!store) {
            return std::unexpected(std::string("CorrectionStore not available"));
        }
        return file_transcription::transcribe_file(file_transcription_services(app), *store, path);
    }

private:
    std::weak_ptr<shell::App> app_;
};

// The history's counterpart of the watch-folder adapter, with the same weak reference. It checks
// for the correction store but not for the sidecar manager, and passes the caller's three model
// ids on unchanged.
class HistoryFileTranscriber final : public history::FileTranscriber {
public:
    explicit HistoryFileTranscriber(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}

    std::expected<history::TranscriptionFileResult, std::string> run_file_transcription(
        const std::string& audio_path, const std::string& asr_model_id,
        const std::string& diarization_model_id, const std::string& emotion_model_id) override {
        const auto app = app_.lock();
        const auto store = app ? app->try_state<correction_tracker::CorrectionStore>() : nullptr;
        if (!store) {
            return std::unexpected(std::string("CorrectionStore not available"));
        }
        // The bundle is built for this call, so a manager registered after this object was made is
        // still found.
        return file_transcription::run_file_transcription(file_transcription_services(app), *store,
                                                          audio_path, asr_model_id,
                                                          diarization_model_id, emotion_model_id);
    }

private:
    std::weak_ptr<shell::App> app_;
};

}  // namespace

// The strong handle becomes a weak one in the constructor, so the application may own the returned
// object without the two keeping each other alive.
std::shared_ptr<history::FileTranscriber> history_file_transcriber(const shell::AppHandle& app) {
    return std::make_shared<HistoryFileTranscriber>(app);
}

std::shared_ptr<file_transcription::WatchFolderHost> watch_folder_host(
    const shell::AppHandle& app) {
    return std::make_shared<AppWatchFolderHost>(app);
}

// Any manager in the result can be null, because a lookup that finds nothing is stored as it is.
// Callers test what they depend on: the registration below tests `settings` and `main`, for
// example.
file_transcription::FileTranscriptionServices file_transcription_services(
    const shell::AppHandle& app) {
    return {.settings = app->try_state<settings::SettingsService>(),
            .main = app->try_state<stt::TranscriptionManager>(),
            .files = file_instance(app),
            .runtime = app->try_state<tasks::TaskRuntime>(),
            .speech_analysis = speech_analysis(app),
            .history = app->try_state<history::HistoryManager>()};
}

void register_file_transcription_commands(const shell::AppHandle& app,
                                          platform::CommandDispatcher& dispatcher) {
    auto services = file_transcription_services(app);
    // These two are the minimum for the whole function. Without either, no group below is
    // registered, not even those that use neither, such as the Hugging Face token commands.
    if (!services.settings || !services.main) {
        return;
    }
    // May be null. The same pointer goes to the file transcription group and to the model memory
    // group, so both work on one sidecar manager.
    auto sidecar = app->try_state<tts::sidecar::LocalSidecarManager>();
    report_registration(
        "file transcription",
        commands::register_file_transcription_commands(
            dispatcher,
            std::make_shared<const commands::FileTranscriptionCommandServices>(
                commands::FileTranscriptionCommandServices{
                    .transcription = services,
                    .sidecar_manager = sidecar,
                    .correction_store = app->try_state<correction_tracker::CorrectionStore>()})));
    // `services` was copied into the group above, not moved, because its members are read again
    // from here to the end of the function.
    report_registration(
        "watch folder",
        commands::register_watch_folder_commands(
            dispatcher,
            std::make_shared<const commands::WatchFolderCommandServices>(
                commands::WatchFolderCommandServices{
                    .settings = services.settings,
                    .manager = app->try_state<file_transcription::WatchFolderManager>()})));
    // Until the speech-analysis command table takes these four over.
    report_registration(
        "audio file",
        commands::register_audio_file_commands(
            dispatcher, std::make_shared<const commands::AudioFileCommandServices>(
                            commands::AudioFileCommandServices{.runtime = services.runtime,
                                                               .events = &app->events(),
                                                               .secrets = core::secret_store()})));
    // Used by the denoise and the token commands. When no opener is registered, each of the two
    // groups gets its own HeadlessOpener, so neither receives a null pointer.
    auto opener = app->try_state<opener::Opener>();
    report_registration(
        "denoise",
        wim_dax::commands::denoise::register_denoise_commands(
            dispatcher,
            std::make_shared<const wim_dax::commands::denoise::DenoiseCommandServices>(
                wim_dax::commands::denoise::DenoiseCommandServices{
                    .slot = std::make_shared<speech_analysis::DenoiseSetupSlot>(),
                    .opener = opener ? opener : std::make_shared<opener::HeadlessOpener>()})));
    // Only this group depends on the history manager; the groups after it are registered without
    // one. The condition copies the pointer, so the move below empties the local copy and leaves
    // `services.history` intact.
    if (auto history = services.history) {
        report_registration(
            "speech analysis",
            wim_dax::commands::speech_analysis::register_speech_analysis_commands(
                dispatcher,
                std::make_shared<
                    const wim_dax::commands::speech_analysis::SpeechAnalysisCommandServices>(
                    wim_dax::commands::speech_analysis::SpeechAnalysisCommandServices{
                        .history = std::move(history),
                        .stt_models = models::default_stt_model_services(core::secret_store()),
                        .downloads = std::make_shared<
                            wim_dax::commands::speech_analysis::SpeechAnalysisDownloads>(),
                        .runtime = services.runtime})));
    }
    report_registration(
        "Hugging Face token",
        wim_dax::commands::speech_analysis::register_hugging_face_token_commands(
            dispatcher,
            std::make_shared<const wim_dax::commands::speech_analysis::HuggingFaceTokenServices>(
                wim_dax::commands::speech_analysis::HuggingFaceTokenServices{
                    .secrets = core::secret_store(),
                    .opener = opener ? opener : std::make_shared<opener::HeadlessOpener>(),
                    .hub_base_url = models::hugging_face_base_url})));
    // Both addresses are worked out once, at registration, so a later change of the environment
    // does not reach these commands. When there is no speech runtime address, `listen_prepare_url`
    // becomes an empty string instead of stopping the registration.
    report_registration(
        "model memory",
        commands::register_model_memory_commands(
            dispatcher,
            std::make_shared<const commands::ModelMemoryServices>(commands::ModelMemoryServices{
                .settings = services.settings,
                .main = services.main,
                .files = services.files,
                .sidecar = sidecar,
                .mlx_audio_models_url =
                    stt::servers::server_endpoints_from_environment().mlx_audio_url + "/v1/models",
                .listen_prepare_url =
                    tts::speech_runtime_url("/listen/prepare").value_or(std::string())})));
}

}  // namespace wim_dax::app
