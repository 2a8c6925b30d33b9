/*
 * Picks where the voices of the engine in force come from, judged by a settings record. The
 * Sidecar engine is asked over the speech runtime, and the others answer through the list function
 * in their table row. An engine that cannot be resolved and a runtime that fails to start both
 * come back as error text.
 */
#include "tts/speech/available_voices.h"

#include "settings/settings_normalization.h"
#include "tts/runtime/runtime_protocol.h"

namespace wim_dax::tts {

std::expected<std::vector<VoiceInfo>, std::string> available_tts_voices(const TtsManager& manager) {
    return tts_voices_for_settings(manager, *settings_copy(manager.app()));
}

std::expected<std::vector<VoiceInfo>, std::string> tts_voices_for_settings(
    const TtsManager& manager, const settings::AppSettings& settings) {
    const auto engine = resolve_tts_engine(settings);
    if (!engine) {
        return std::unexpected(engine.error());
    }
    // The Sidecar row has no list function, so without this branch the lookup below would report
    // no voices for it.
    if (*engine == TtsEngineKind::Sidecar) {
        return fetch_runtime_voice_inventory(manager, settings);
    }
    const auto& list = manager.engines().row(*engine).voices;
    if (!list) {
        return std::vector<VoiceInfo>{};
    }
    return list(settings);
}

std::expected<std::vector<VoiceInfo>, std::string> fetch_runtime_voice_inventory(
    const TtsManager& manager, const settings::AppSettings& settings) {
    const auto provider = effective_tts_provider_id(settings);
    if (!is_runtime_hosted_provider(provider)) {
        return std::vector<VoiceInfo>{};
    }
    const auto model = effective_tts_model_id(settings);
    // Without a supervisor nothing is started here and the fetch is tried all the same.
    if (const auto sidecar = manager.app().sidecar_manager()) {
        if (auto running = sidecar->ensure_speech_runtime_running(); !running) {
            return std::unexpected(std::move(running.error()));
        }
    }
    return fetch_runtime_voices(provider, model);
}

}  // namespace wim_dax::tts
