#include "tts/speech/available_voices.h"

namespace wim_dax::tts {

std::expected<std::vector<VoiceInfo>, std::string> available_tts_voices(const TtsManager& manager) {
    const auto settings = manager.app().get_settings();
    const auto engine = resolve_tts_engine(settings);
    if (!engine) {
        return std::unexpected(engine.error());
    }
    const auto& list = manager.engines().row(*engine).voices;
    if (!list) {
        return std::vector<VoiceInfo>{};
    }
    return list(settings);
}

}  // namespace wim_dax::tts
