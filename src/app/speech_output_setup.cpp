/*
 * Connects the speech manager with the application in both directions. One adapter gives the
 * manager its settings, the recording state, playback and the sidecar; the others show the manager
 * to the selection actions, dictation and Story Studio. create_speech_manager only builds the
 * manager, and the other factories look it up in application state. The selection, Story Studio
 * and model use factories look once, when called, so the manager must be registered before them;
 * the dictation adapter looks again at each call.
 */
#include "app/speech_output_setup.h"

#include "audio_toolkit/playback/audio_playback.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "platform/audio/pulse_audio_host.h"
#include "platform/log/log.h"
#include "platform/threads/thread.h"
#include "settings/app_settings.h"
#include "settings/settings_service.h"
#include "tts/install/staging_folder.h"
#include "tts/sidecar/sidecar_manager.h"
#include "tts/speech_chunks.h"

namespace wim_dax::app {
namespace {

using WeakApp = std::weak_ptr<shell::App>;
constexpr std::string_view kLogTarget = "wim_dax::tts";
namespace selection = actions::selection;

// Holds the application weakly: the speech manager keeps this object and is itself found in
// application state, so a strong handle would form a ring that is never freed. Each call must
// therefore cope with an application that is already gone.
class AppSpeechOutput final : public tts::SpeechApp {
public:
    explicit AppSpeechOutput(WeakApp app) : app_(std::move(app)) {}

    settings::AppSettings get_settings() override {
        const auto app = app_.lock();
        const auto service = app ? app->try_state<settings::SettingsService>() : nullptr;
        // Default settings stand in when the application or its settings service is gone, so the
        // caller needs no error path.
        return service ? service->get_settings() : settings::AppSettings{};
    }

    bool is_recording() override {
        const auto app = app_.lock();
        const auto recorder =
            app ? app->try_state<audio_toolkit::recording::AudioRecordingManager>() : nullptr;
        // No application or no recorder counts as not recording.
        return recorder && recorder->is_recording();
    }

    std::expected<void, std::string> play_audio_file(
        const std::filesystem::path& path, const std::optional<std::string>& output_device,
        const std::atomic<bool>& stop, float volume) override {
        // Needs no application handle, as the sound host belongs to this object. `stop` goes on by
        // reference, so a change made by another thread during playback can be seen.
        return audio_toolkit::playback::play_audio_file(*audio_, path, output_device, volume, stop);
    }

    std::shared_ptr<stt::SidecarManager> sidecar_manager() override {
        const auto app = app_.lock();
        return app ? app->try_state<tts::sidecar::LocalSidecarManager>() : nullptr;
    }

private:
    WeakApp app_;
    std::shared_ptr<platform::audio::AudioHost> audio_ =
        std::make_shared<platform::audio::PulseAudioHost>();
};

// Shares ownership of the manager, unlike the dictation and story adapters: whoever holds this
// keeps the manager alive.
class SelectionSpeech final : public selection::TtsManager {
public:
    explicit SelectionSpeech(std::shared_ptr<tts::TtsManager> manager)
        : manager_(std::move(manager)) {}

    std::expected<void, std::string> speak(const selection::TtsSpeakRequest& request,
                                           std::string_view thread_name) override {
        // Only the preset's id is passed on; the explicit preset stays unset.
        return manager_->speak({.text = request.text,
                                .locale = request.locale,
                                .preferred_voice_id = request.preferred_voice_id,
                                .preset_id = request.voice_preset_id,
                                .preset = std::nullopt,
                                .trigger = request.trigger,
                                .remember_last_output = request.remember_last_output},
                               thread_name);
    }

    std::optional<selection::RememberedOutput> last_output() override {
        // An empty result stays empty; otherwise the text and locale are moved out of the
        // manager's returned value.
        return manager_->last_output().transform([](tts::LastOutput last) {
            return selection::RememberedOutput{std::move(last.text), std::move(last.locale)};
        });
    }

    void remember_last_output(std::string text, std::optional<std::string> locale) override {
        manager_->remember_last_output(std::move(text), std::move(locale));
    }

private:
    std::shared_ptr<tts::TtsManager> manager_;
};

// Keeps the application, not the manager, so it can be made before the manager is registered and
// finds it from then on.
class DictationSpeech final : public actions::dictation::SpeechPlayback {
public:
    explicit DictationSpeech(WeakApp app) : app_(std::move(app)) {}

    std::shared_ptr<std::atomic<bool>> current_stop_flag() override {
        const auto app = app_.lock();
        const auto manager = app ? app->try_state<tts::TtsManager>() : nullptr;
        // Null when the application or the manager is missing, so callers must test the flag
        // before reading it.
        return manager ? manager->current_stop_flag() : nullptr;
    }

private:
    WeakApp app_;
};

class ManagerStorySpeech final : public story_studio::StorySpeech {
public:
    explicit ManagerStorySpeech(std::weak_ptr<tts::TtsManager> manager)
        : manager_(std::move(manager)) {}

    std::expected<std::vector<std::filesystem::path>, std::string> render_chunks(
        const std::string& text, const std::optional<std::string>& locale,
        const std::optional<std::string>& voice_id, const settings::TtsVoicePreset& preset,
        std::string_view source, const story_studio::StoryCancelFlag& cancel) override {
        // The strong reference lasts for the whole rendering, so the manager cannot be destroyed
        // halfway through it.
        const auto manager = manager_.lock();
        if (!manager) {
            return std::unexpected(std::string("Story Studio speech synthesis is not available."));
        }
        log::debug(kLogTarget, "Rendering {} characters of speech for {}", text.size(), source);
        auto rendered = manager->render_chunks(
            {.text = text, .locale = locale, .voice_id = voice_id, .preset = preset}, cancel);
        // A cancel can arrive when the last chunk is already written. With three chunks rendered
        // and the flag set, the three files are removed and an error is returned, so the caller
        // has no files left to clean up. A rendering that failed skips this and returns its own
        // error.
        if (rendered && cancel->load()) {
            tts::remove_chunk_files(*rendered);
            return std::unexpected(std::string("Story rendering was cancelled."));
        }
        return rendered;
    }

private:
    std::weak_ptr<tts::TtsManager> manager_;
};

}  // namespace

std::shared_ptr<story_studio::StorySpeech> story_speech(const shell::AppHandle& app) {
    // Never null: without a registered manager the weak reference is empty, and each rendering
    // returns the "not available" error.
    return std::make_shared<ManagerStorySpeech>(app->try_state<tts::TtsManager>());
}

std::shared_ptr<tts::TtsManager> create_speech_manager(const WeakApp& app,
                                                       const settings::AppSettings& settings) {
    // The strong handle is only for fetching the event sink and ends with this function; the
    // adapter receives the weak one. When the application is already gone, the engine table gets a
    // null sink.
    const auto handle = app.lock();
    tts::install::clear_stale_staging_dirs(settings);
    return tts::init_tts_store(std::make_shared<AppSpeechOutput>(app), settings,
                               tts::speech_engine_table(handle ? handle->event_sink() : nullptr));
}

std::shared_ptr<selection::TtsManager> selection_speech(const shell::AppHandle& app) {
    const auto manager = app->try_state<tts::TtsManager>();
    // Null without a manager, so the caller must check, in contrast to story_speech.
    return manager ? std::make_shared<SelectionSpeech>(manager) : nullptr;
}

std::shared_ptr<actions::dictation::SpeechPlayback> dictation_speech(const WeakApp& app) {
    return std::make_shared<DictationSpeech>(app);
}

void warm_system_voices(std::shared_ptr<tts::TtsManager> manager) {
    if (!manager) {
        return;
    }
    // Detached: it holds the speech manager it asks.
    auto started = threads::spawn_detached({}, [manager = std::move(manager)] {
        (void)manager->system_voices(manager->app().get_settings());
    });
    // A thread that cannot start costs only the early listing, hence a warning and no error to the
    // caller.
    if (!started) {
        log::warn(kLogTarget, "Failed to start the system voice listing: {}", started.error());
    }
}

std::shared_ptr<models::ModelUsageRegistry> speech_model_usage(const shell::AppHandle& app) {
    const auto manager = app->try_state<tts::TtsManager>();
    // The fallback is new at each call: two calls without a manager get two registries that do not
    // see each other's counts.
    return manager ? manager->model_usage() : std::make_shared<models::ModelUsageRegistry>();
}

}  // namespace wim_dax::app
