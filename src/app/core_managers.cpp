/*
 * Builds the long-lived managers and puts them into the application's state, where other code
 * finds them by type. create_core_managers makes models, transcription, history and recording;
 * create_service_managers looks some of these up and adds speech output, conversation, screen
 * context and watch folders, so it runs second. Parts that need a manager made later get a lookup
 * that asks the state at each call. Where a manager receives plain pointers to settings, secrets
 * or tasks, their owners are handed to outliving along with it.
 */
#include "app/core_managers.h"

#include <thread>

#include "app/convo_setup.h"
#include "app/correction_learning_setup.h"
#include "app/file_transcription_setup.h"
#include "app/log_targets.h"
#include "app/outliving.h"
#include "app/screen_context_setup.h"
#include "app/shortcut_setup.h"
#include "app/speech_output_setup.h"
#include "app/transcription_adapters.h"
#include "audio_toolkit/pre_roll.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "convo/voice_cloning_manager.h"
#include "core/storage/storage_paths.h"
#include "correction_tracker/correction_monitoring.h"
#include "correction_tracker/correction_store.h"
#include "file_transcription/watch_folder_manager.h"
#include "history/held_dictations.h"
#include "history/history_manager.h"
#include "history/task_runner.h"
#include "history/unfinished_entries.h"
#include "models/builtin_speech_asset.h"
#include "models/model_manager.h"
#include "models/speech_services.h"
#include "models/transcription_control.h"
#include "platform/audio/pulse_audio_host.h"
#include "platform/log/log.h"
#include "platform/native_bridge/speech_asset.h"
#include "settings/app_settings.h"
#include "settings/field/speech_backend_override.h"
#include "settings/settings_copy.h"
#include "speech_analysis/speech_analysis_catalog.h"
#include "speech_analysis/speech_analysis_venv.h"
#include "stt/apple_speech.h"
#include "stt/builtin_whisper.h"
#include "stt/in_process/checkpoint_file_maker.h"
#include "stt/in_process/engine_loader.h"
#include "stt/model_lookup.h"
#include "stt/servers/sidecar_engines.h"
#include "tts/catalog/speech_model_platform.h"
#include "tts/install/tts_pack_install.h"
#include "tts/sidecar/sidecar_manager.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::app {
namespace {

// Stateless: every lookup builds the entries afresh.
const speech_analysis::AppSpeechAnalysisCatalog& analysis_catalog() {
    // Static because the history manager is given its address and goes on using it after start-up.
    static const speech_analysis::AppSpeechAnalysisCatalog kCatalog;
    return kCatalog;
}

using audio_toolkit::recording::AudioRecordingManager;

// Installs with the settings of the moment, the saved token and the app's progress events.
models::TtsPackInstaller speech_pack_installer(const shell::AppHandle& app,
                                               std::shared_ptr<secrets::SecretStore> secrets) {
    // The service is looked up once, when the installer is made, but its settings are copied at
    // each install. The captured shared pointers keep the sink and the secret store alive while
    // the install works with plain pointers to them.
    return [events = app->event_sink(), settings = app->try_state<settings::SettingsService>(),
            secrets = std::move(secrets)](std::string_view id, const models::CancelFlag& cancel) {
        return tts::install::install_tts_pack(
            {.events = events.get(),
             .secrets = secrets.get(),
             .settings = settings ? settings::read_copy(*settings) : settings::SettingsCopy()},
            id, cancel);
    };
}

// Each recording is written to `unfinished` as it is made; the first takes the microphone the
// launch opened for it, if any.
std::shared_ptr<AudioRecordingManager> create_recording_manager(
    const shell::AppHandle& app, const std::shared_ptr<settings::SettingsService>& settings,
    std::shared_ptr<audio_toolkit::UnfinishedRecordings> unfinished) {
    // The closures and the wrapper both hold the settings service, since the recorder reads and
    // changes settings for as long as it lives. Without an unfinished folder or a pre-roll those
    // members are null.
    return outliving(
        AudioRecordingManager::create(
            {
                .audio = std::make_shared<platform::audio::PulseAudioHost>(),
                .events = app->event_sink(),
                .get_settings = [settings] { return settings->get_settings(); },
                .update_settings =
                    [settings](const std::function<void(settings::AppSettings&)>& change) {
                        settings->update_settings(change);
                    },
                .app_data_dir = [] { return core::app_data_dir(); },
                .resolve_resource_path = core::resolve_resource_path,
                .lid_closed = {},
            },
            {.unfinished = std::move(unfinished),
             .pre_roll = app->try_state<audio_toolkit::PreRoll>()}),
        {settings});
}

// The folder of recordings in the making, after what an earlier run left there went to the
// history; none (logged) when it cannot be made, and recordings stay in memory only.
std::shared_ptr<audio_toolkit::UnfinishedRecordings> unfinished_recordings(
    const history::HistoryManager& history) {
    const auto folder = history.unfinished_dir();
    // A folder that cannot be made does not stop the start: the null result goes on to the
    // recording manager, and cancellation and shutdown check for it too.
    if (auto made = core::ensure_private_dir(folder); !made) {
        log::warn(kRootLogTarget, "Recordings are kept in memory only: {}", made.error());
        return nullptr;
    }
    // Recovery runs before the folder is opened for this run, so it meets what earlier runs left
    // and not a recording that is still being made.
    if (const auto stored = history::recover_unfinished_recordings(history); stored > 0) {
        log::info(kRootLogTarget, "Stored {} unfinished dictation(s) in the history", stored);
    }
    return audio_toolkit::UnfinishedRecordings::open(folder);
}

// What an earlier run kept because the history refused it before the run ended. A kept file
// may be near a gigabyte, so it is stored beside the start rather than in its way; the history's
// runner waits for it before the history goes.
void store_held_dictations(const history::HistoryManager& history,
                           history::ThreadTaskRunner& tasks) {
    // The task captures a copy of the history manager, not the reference. The caller moves its own
    // object into the state soon afterwards, possibly while this task is still storing, and a
    // reference would then point at a moved-from object.
    tasks.spawn_blocking([history] {
        if (const auto stored =
                history::store_held_dictations(history, history::held_dictation_folders());
            stored > 0) {
            log::info(kRootLogTarget, "Stored {} held dictation(s) in the history", stored);
        }
    });
}

// The supervisor of the speech servers, made after the managers: looked up at each call.
std::function<stt::SidecarManager*()> sidecar_lookup(const shell::AppHandle& app) {
    // The transcription manager that keeps this function lives in the application's state, so a
    // shared pointer here would make the application hold itself. The answer is null until the
    // supervisor is made and after the application has ended; otherwise it is a plain pointer, and
    // the state remains the owner.
    return [weak = std::weak_ptr<shell::App>(app)]() -> stt::SidecarManager* {
        const auto app = weak.lock();
        return app ? app->try_state<tts::sidecar::LocalSidecarManager>().get() : nullptr;
    };
}

// The speech catalogue finds the supervisor of the speech servers, made after it, at each call.
class AppSidecarLookup final : public tts::catalog::SidecarLookup {
public:
    explicit AppSidecarLookup(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}

    // Unlike the lookup above, this one hands out a shared pointer, so the supervisor stays alive
    // while the caller uses it.
    std::shared_ptr<tts::sidecar::LocalSidecarManager> local_sidecar() override {
        const auto app = app_.lock();
        return app ? app->try_state<tts::sidecar::LocalSidecarManager>() : nullptr;
    }

private:
    std::weak_ptr<shell::App> app_;
};

// The voice-cloning collector, made after the managers: looked up at each transcription.
std::function<void(const stt::SharedSamples&, const std::string&)> cloning_collector(
    const shell::AppHandle& app) {
    return [weak = std::weak_ptr<shell::App>(app)](const stt::SharedSamples& samples,
                                                   const std::string& text) {
        const auto app = weak.lock();
        // Samples that arrive before the collector exists, or after the application has ended, are
        // dropped without a message.
        if (const auto collector = app ? app->try_state<convo::VoiceCloningManager>() : nullptr) {
            collector->submit(samples, text);
        }
    };
}

std::expected<std::shared_ptr<stt::TranscriptionManager>, std::string> create_transcription(
    const shell::AppHandle& app, const std::shared_ptr<settings::SettingsService>& settings,
    const std::shared_ptr<models::ModelManager>& models,
    const std::shared_ptr<models::SttModelServices>& services,
    const std::shared_ptr<secrets::SecretStore>& secrets, bool dictation) {
    auto lookup = stt::model_manager_lookup(models, services);
    // The flag for dictation decides one thing, whether the manager emits events; models, engines
    // and speech servers are set up alike for both uses. The same lookup serves the manager and
    // its builder of server engines, so both see the same models.
    auto manager = stt::TranscriptionManager::create({
        .events = &app->events(),
        .models = lookup,
        .get_settings = [settings] { return settings->get_settings(); },
        .emits_events = dictation,
        .engine_loader = stt::in_process::engine_loader(),
        .sidecar_manager = sidecar_lookup(app),
        .sidecar_builder = stt::servers::sidecar_engine_builder(
            {.models = lookup,
             .sidecar_manager = sidecar_lookup(app),
             .secrets = secrets.get(),
             .higgs_python =
                 [](stt::SidecarManager&) {
                     // Runs when the builder asks for this Python, so start-up does not wait for
                     // the environment to be prepared.
                     return speech_analysis::ensure_speech_analysis_venv();
                 }}),
        .voice_cloning_collector = cloning_collector(app),
    });
    if (!manager)
        return std::unexpected(manager.error());
    // The engine builder got the secret store as a plain pointer, so the store has to live at
    // least as long as the manager.
    return outliving(std::make_shared<stt::TranscriptionManager>(std::move(*manager)),
                     {settings, models, secrets});
}

}  // namespace

// The steps that can fail come first: when the data directory or the store is not available, the
// error is logged and returned, and neither a tracker nor any other part of the correction state
// has been registered.
std::expected<void, std::string> open_correction_store(const shell::AppHandle& app, bool desktop) {
    const auto data_dir = core::app_data_dir();
    if (!data_dir) {
        log::error(kRootLogTarget, "Failed to get app data directory for corrections: {}",
                   data_dir.error());
        return std::unexpected(data_dir.error());
    }
    auto store = correction_tracker::CorrectionStore::open(*data_dir);
    if (!store) {
        log::error(kRootLogTarget, "Failed to initialize correction store: {}", store.error());
        return std::unexpected(store.error());
    }
    auto tracker =
        std::make_shared<correction_tracker::RecentInputTracker>(desktop_key_input(desktop));
    // The tracker already runs when it enters the state, so code that finds it there need not
    // start it.
    tracker->start();
    app->manage(std::move(*store));
    app->manage(std::move(tracker));
    app->manage(std::make_shared<correction_tracker::InsertedSpanTracker>());
    app->manage(std::make_shared<FieldSnapshotClock>());
    return {};
}

// The built-in recogniser's Whisper over the asset the set-up or the first start made, installed
// as the platform speech service's asset.
void install_builtin_whisper(const shell::AppHandle& app) {
    // There are three ways out of this function, and each lets start-up go on: the asset is not
    // wanted, the models folder is unknown, or Whisper is installed. In the first two the
    // recogniser stays with pocketsphinx.
    if (!models::speech_asset_wanted()) {
        log::info(kRootLogTarget, "The built-in recogniser keeps to pocketsphinx, as asked");
        return;
    }
    const auto stt_dir = core::stt_models_dir();
    if (!stt_dir) {
        log::warn(kRootLogTarget, "The built-in recogniser stays on pocketsphinx: {}",
                  stt_dir.error());
        return;
    }
    auto places = models::speech_asset_places(core::resource_dir().value_or(""), *stt_dir);
    // Without a resource directory there is no shared place to search, so what was derived for it
    // is taken out again.
    if (!core::resource_dir()) {
        places.shared.clear();
    }
    // The search for the asset is part of the closure, not done here, so an asset that becomes
    // ready after this point can still be found.
    auto whisper = std::make_shared<stt::BuiltinWhisper>(
        [places] { return models::ready_speech_asset(places); }, stt::in_process::engine_loader());
    platform::native_bridge::install_speech_asset(whisper);
    // The platform speech service and the state share the one object.
    app->manage(std::move(whisper));
}

// Each step uses the ones before it: models, then the two transcription managers, then history,
// then recording. Apart from Whisper, nothing enters the state until every step that can fail has
// succeeded, so an error leaves no half-built set of managers behind.
std::expected<void, std::string> create_core_managers(
    const shell::AppHandle& app, const std::shared_ptr<settings::SettingsService>& settings,
    std::shared_ptr<secrets::SecretStore> store) {
    install_builtin_whisper(app);
    const auto services = models::default_stt_model_services(store);
    // Asks only whether the recogniser's files are there; pocketsphinx loads at the first use.
    auto models = models::ModelManager::create(
        {.settings = settings.get(),
         .events = &app->events(),
         .stt_services = services,
         .apple_speech_available =
             [system = stt::platform_apple_speech()] { return system->available(); },
         .model_file_maker = std::make_shared<stt::in_process::CheckpointFileMaker>()});
    if (!models) {
        return std::unexpected("Failed to initialize model manager: " + models.error());
    }
    // The model manager was created with a plain pointer to the settings, so the service is tied
    // to it here before it is shared with the transcription managers.
    auto manager = outliving(std::move(*models), {settings});
    auto dictation = create_transcription(app, settings, manager, services, store, true);
    if (!dictation) {
        return std::unexpected("Failed to initialize transcription manager: " + dictation.error());
    }
    // A second manager over the same models, so that file transcription has an engine holder of
    // its own; it emits no events.
    auto files = create_transcription(app, settings, manager, services, store, false);
    if (!files) {
        return std::unexpected("Failed to initialize file transcription engine: " + files.error());
    }
    // The runner and the transcriber are locals that the history knows by plain pointer only. They
    // are handed on with it at the end of this function, or they would be gone when it returns.
    auto tasks = std::make_shared<history::ThreadTaskRunner>();
    auto transcriber = history_file_transcriber(app);
    auto history = history::HistoryManager::create({.settings = settings.get(),
                                                    .events = &app->events(),
                                                    .tasks = tasks.get(),
                                                    .file_transcriber = transcriber.get(),
                                                    .analysis_catalog = &analysis_catalog()});
    if (!history) {
        return std::unexpected("Failed to initialize history manager: " + history.error());
    }
    store_held_dictations(*history, *tasks);
    // The history object is still used here, so this must stay above the line that moves it into
    // the state. Leftovers of unfinished recordings are stored during this call, unlike the held
    // dictations, which a task stores.
    app->manage(create_recording_manager(app, settings, unfinished_recordings(*history)));
    app->manage(std::move(manager));
    // The state is searched by type, so the adapter is registered as the interface that callers
    // ask for. It copies the dictation manager's pointer, which is why it is made before the next
    // line moves that pointer away.
    app->manage(std::shared_ptr<models::TranscriptionControl>(
        std::make_shared<ManagerTranscriptionControl>(*dictation)));
    app->manage(std::move(*dictation));
    // Wrapped in a type of its own, because a lookup of the plain transcription manager has to
    // find the one for dictation.
    app->manage(std::make_shared<FileTranscriptionEngine>(FileTranscriptionEngine{*files}));
    app->manage(outliving(std::make_shared<history::HistoryManager>(std::move(*history)),
                          {settings, tasks, transcriber}));
    return {};
}

// Expects the core managers to be in the state already: the conversation, the screen context and
// the speech servers look up the settings service, and the screen context also takes the
// transcription manager.
void create_service_managers(const shell::AppHandle& app, const settings::AppSettings& settings,
                             std::shared_ptr<secrets::SecretStore> secrets) {
    app->manage(create_speech_manager(app, settings));
    app->manage(story_speech(app));
    // Registered as models::TtsManager, a different type from the tts::TtsManager that is looked
    // up below, so the two do not get in each other's way. The secret store is copied here because
    // the conversation controller still needs it.
    app->manage(
        std::shared_ptr<models::TtsManager>(std::make_shared<tts::catalog::SpeechModelPlatform>(
            std::make_shared<AppSidecarLookup>(app), speech_model_usage(app),
            speech_pack_installer(app, secrets))));
    // From here on the collector given to the transcription managers finds its target.
    app->manage(std::make_shared<convo::VoiceCloningManager>(app->event_sink()));
    // The backend is chosen once, from the settings passed to this function, while the closure
    // reads the current settings at each call and falls back to the defaults when there is no
    // service.
    app->manage(std::make_shared<tts::sidecar::LocalSidecarManager>(
        tts::sidecar::speech_backend_for(settings::field::speech_backend_override(settings)),
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
        [settings = app->try_state<settings::SettingsService>()] {
            return settings ? settings->get_settings() : settings::AppSettings{};
        },
        app->event_sink()));
    warm_system_voices(app->try_state<tts::TtsManager>());
    // The last use of the secret store in this function, so it can be moved.
    app->manage(create_convo_controller(app, std::move(secrets)));
    app->manage(start_screen_context(app, app->try_state<settings::SettingsService>(),
                                     app->try_state<stt::TranscriptionManager>()));
    // Started last, when the managers above are already in the state for it to find.
    app->manage(file_transcription::start_watch_folders_supervisor(watch_folder_host(app)));
}

}  // namespace wim_dax::app
