/*
 * Connects the speech commands to the application's speech, model and transcription managers.
 * manage_speech_core makes one core, registers it in the application's state and returns the same
 * one on later calls; register_tts_commands_setup hands it to the commands. The core holds the
 * speech and transcription managers weakly and locks them on each call, so a call after their end
 * gives an error, an empty value or nothing to do. Pack listing, runtime checks and profile
 * identifiers need neither of them.
 */
#include "app/tts_commands_setup.h"

#include "app/command_registration.h"
#include "models/speech_services.h"
#include "settings/app_settings.h"
#include "story_studio/render_queue.h"
#include "stt/transcription_manager.h"
#include "tts/commands/tts_commands.h"
#include "tts/model_platform/tts_model_deletion.h"
#include "tts/packs/voice_packs.h"
#include "tts/runtime/runtime_readiness.h"
#include "tts/speech/available_voices.h"
#include "tts/speech/tts_manager.h"
#include "tts/voice_profile_list.h"

namespace wim_dax::app {
namespace {

// The speech commands' core: the app's speech manager.
class ManagerSpeechCore final : public tts::commands::SpeechCore {
public:
    // `services` carries plain pointers to the settings and events, which must outlive this
    // object; the two managers are held weakly and may go earlier.
    ManagerSpeechCore(std::weak_ptr<tts::TtsManager> manager, models::ModelServices services,
                      std::weak_ptr<stt::TranscriptionManager> transcription)
        : manager_(std::move(manager)),
          services_(std::move(services)),
          transcription_(std::move(transcription)) {}

    std::vector<tts::TtsPackInfo> packs() override {
        return tts::get_available_tts_packs(services_.settings->get_settings());
    }

    std::expected<void, std::string> install_pack(const std::string& pack_id,
                                                  const models::CancelFlag& cancel) override {
        // This is the model side's manager, a different type from the speech manager in manager_.
        // It may be missing while speaking still works, and then only installing is refused.
        if (!services_.tts) {
            return std::unexpected(std::string("TTS manager is not initialized."));
        }
        return services_.tts->install_tts_pack(pack_id, cancel);
    }

    std::expected<void, std::string> remove_pack(const std::string& pack_id) override {
        return tts::delete_tts_model_files(services_, pack_id);
    }

    settings::AppSettings settings() override {
        const auto manager = manager_.lock();
        // Without the manager the caller gets default settings, which cannot be told apart from
        // real ones by the result.
        return manager ? manager->app().get_settings() : settings::AppSettings{};
    }

    std::expected<void, std::string> speak(tts::SpeakRequest request,
                                           std::string_view thread_name) override {
        // The locked pointer is kept for the whole call, so the manager cannot be destroyed while
        // it is speaking. The other methods that lock it rely on the same.
        const auto manager = manager_.lock();
        if (!manager) {
            return std::unexpected(std::string("TTS manager is not initialized."));
        }
        return manager->speak(std::move(request), thread_name);
    }

    std::expected<void, std::string> check_runtime(const settings::AppSettings& settings,
                                                   std::string_view provider_id) override {
        return tts::check_speech_runtime_available(settings, provider_id);
    }

    std::expected<std::vector<tts::VoiceInfo>, std::string> available_voices() override {
        const auto manager = manager_.lock();
        if (!manager) {
            return std::unexpected(std::string("TTS manager is not initialized."));
        }
        return tts::available_tts_voices(*manager);
    }

    std::expected<std::vector<tts::VoiceInfo>, std::string> voices_for(
        const settings::AppSettings& settings) override {
        const auto manager = manager_.lock();
        if (!manager) {
            return std::unexpected(std::string("TTS manager is not initialized."));
        }
        return tts::tts_voices_for_settings(*manager, settings);
    }

    void forget_system_voices() override {
        // With no manager there is nothing to forget, so this is no error.
        if (const auto manager = manager_.lock()) {
            manager->forget_system_voices();
        }
    }

    std::expected<void, std::string> prepare_runtime(
        std::string_view provider_id, const std::optional<std::string>& model_id) override {
        const auto manager = manager_.lock();
        if (!manager) {
            return std::unexpected(std::string("TTS manager is not initialized."));
        }
        // Held in a local because only the raw pointer is passed on: the shared pointer keeps the
        // sidecar manager alive until the call returns. It may be null, and is passed on as such.
        const auto sidecar = manager->app().sidecar_manager();
        return tts::prepare_speech_runtime_provider(manager->app().get_settings(), sidecar.get(),
                                                    provider_id, model_id);
    }

    std::expected<std::vector<std::string>, std::string> voice_profile_ids() override {
        return tts::voice_profile_ids();
    }

    void stop() override {
        // Stopping after the manager's end is a quiet success, as nothing is left to play.
        if (const auto manager = manager_.lock()) {
            manager->stop_playback();
        }
    }

    std::expected<std::string, std::string> transcribe_reference(
        std::vector<float> samples) override {
        const auto transcription = transcription_.lock();
        if (!transcription) {
            return std::unexpected(std::string("Transcription manager is not initialized."));
        }
        // One copy of the settings serves both steps, so the model asked for and the settings used
        // to transcribe agree even if the user changes the selection in between.
        const auto settings = transcription->settings();
        transcription->initiate_model_load(settings.selected_model);
        // The samples are moved into a shared constant vector, which avoids copying the audio.
        auto result = transcription->transcribe(
            std::make_shared<const std::vector<float>>(std::move(samples)), settings, std::nullopt);
        if (!result) {
            return std::unexpected(std::move(result.error()));
        }
        // A member of a local is not moved by a plain return, so the move is spelled out to spare
        // a copy of the text.
        return std::move(result->text);
    }

    std::shared_ptr<stt::SidecarManager> sidecar() override {
        const auto manager = manager_.lock();
        // Null after the manager's end; callers must check, here as in model_usage.
        return manager ? manager->app().sidecar_manager() : nullptr;
    }

    std::shared_ptr<models::ModelUsageRegistry> model_usage() override {
        const auto manager = manager_.lock();
        return manager ? manager->model_usage() : nullptr;
    }

private:
    std::weak_ptr<tts::TtsManager> manager_;
    models::ModelServices services_;
    std::weak_ptr<stt::TranscriptionManager> transcription_;
};

}  // namespace

std::shared_ptr<tts::commands::SpeechCore> manage_speech_core(const shell::AppHandle& app) {
    // A second call finds the first core and returns it, so the order in which callers ask for it
    // does not matter.
    if (auto made = app->try_state<tts::commands::SpeechCore>()) {
        return made;
    }
    const auto manager = app->try_state<tts::TtsManager>();
    const auto settings = app->try_state<settings::SettingsService>();
    // Nothing is registered in this case, so a later call can still make the core once both are
    // there.
    if (!manager || !settings) {
        return nullptr;
    }
    // Declared with the interface type, so that it is registered under the type the lookup at the
    // top asks for. The model side's manager and the transcription manager may be null here: the
    // first is needed to install packs, the second to transcribe a reference, and both are checked
    // when used.
    std::shared_ptr<tts::commands::SpeechCore> core = std::make_shared<ManagerSpeechCore>(
        manager,
        models::ModelServices{.settings = settings.get(),
                              .events = &app->events(),
                              .tts = app->try_state<models::TtsManager>(),
                              .pending_render_use = story_studio::pending_render_use()},
        app->try_state<stt::TranscriptionManager>());
    app->manage(core);
    return core;
}

void register_tts_commands_setup(const shell::AppHandle& app,
                                 platform::CommandDispatcher& dispatcher) {
    const auto settings = app->try_state<settings::SettingsService>();
    const auto core = manage_speech_core(app);
    // Without the core or the settings no speech command is registered and no download state is
    // made.
    if (!core || !settings) {
        return;
    }
    // The commands get a reference to the threads in this object, so it is handed to the
    // application's state before they are registered; the local pointer alone would end with this
    // function.
    auto downloads = std::make_shared<TtsPackDownloads>();
    app->manage(downloads);
    // Core and settings are passed by reference too, and the application's state keeps them alive
    // beyond this call.
    report_registration(
        "speech", tts::commands::register_tts_commands(dispatcher, *core, *settings, app->events(),
                                                       downloads->threads));
}

}  // namespace wim_dax::app
