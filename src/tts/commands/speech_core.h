#pragma once

// What the speech commands ask of the speech core. The app's adapter wraps the speech manager;
// tests put a scripted core in its place.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/download_progress.h"
#include "models/model_usage.h"
#include "settings/settings_copy.h"
#include "settings/settings_types.h"
#include "stt/sidecar.h"
#include "tts/engine_voices.h"
#include "tts/packs/voice_packs.h"
#include "tts/speak_request.h"

namespace wim_dax::tts::commands {

class SpeechCore {
public:
    virtual ~SpeechCore() = default;
    virtual settings::AppSettings settings() = 0;
    // Blocks until the request was spoken, stopped or failed on the thread `thread_name`; the
    // core takes the place in the speech command queue.
    virtual std::expected<void, std::string> speak(SpeakRequest request,
                                                   std::string_view thread_name) = 0;
    // Sets the stop flag of the speech in progress, if any; never waits for the queue.
    virtual void stop() = 0;
    // The runtime check for a provider: it answers, or is installed, before it is listed.
    virtual std::expected<void, std::string> check_runtime(const settings::AppSettings& settings,
                                                           std::string_view provider_id) = 0;
    // The voices of the engine the stored settings, or a given record, put in force.
    virtual std::expected<std::vector<VoiceInfo>, std::string> available_voices() = 0;
    virtual std::expected<std::vector<VoiceInfo>, std::string> voices_for(
        const settings::AppSettings& settings) = 0;
    virtual void forget_system_voices() = 0;
    // The local speech runtime started and asked to prepare the provider.
    virtual std::expected<void, std::string> prepare_runtime(
        std::string_view provider_id, const std::optional<std::string>& model_id) = 0;
    // The offline voice packs and the Qwen3 model entry, each with its installed flag.
    virtual std::vector<TtsPackInfo> packs() = 0;
    // Blocks until the pack is installed; "Download cancelled." once `cancel` is raised.
    virtual std::expected<void, std::string> install_pack(const std::string& pack_id,
                                                          const models::CancelFlag& cancel) = 0;
    virtual std::expected<void, std::string> remove_pack(const std::string& pack_id) = 0;
    // The ids of the saved voice profiles, or the listing's error.
    virtual std::expected<std::vector<std::string>, std::string> voice_profile_ids() = 0;
    // The selected transcription model's text of 16 kHz mono samples; its load starts first.
    virtual std::expected<std::string, std::string> transcribe_reference(
        std::vector<float> samples) = 0;
    // The supervisor of the local speech runtime; none when the app has none.
    virtual std::shared_ptr<stt::SidecarManager> sidecar() = 0;
    // The counts of the speech models in use; none when the app keeps none.
    virtual std::shared_ptr<models::ModelUsageRegistry> model_usage() = 0;
};

// The core's settings now, held so that the caller needs no record definition.
settings::SettingsCopy settings_copy(SpeechCore& core);

}  // namespace wim_dax::tts::commands
