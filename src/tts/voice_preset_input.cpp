#include "tts/voice_preset_input.h"

#include <algorithm>

#include "platform/random/random.h"
#include "platform/text/trim.h"

namespace wim_dax::tts {
namespace {

std::string preset_label(const settings::TtsVoicePresetInput& input, const std::string& model_id) {
    if (auto label = text::non_empty_trimmed(input.label)) {
        return *label;
    }
    if (auto snapshot = text::non_empty_trimmed(input.voice_label_snapshot)) {
        return *snapshot;
    }
    if (text::non_empty_trimmed(input.voice_profile_id)) {
        return "Cloned Voice";
    }
    if (text::non_empty_trimmed(input.voice_id)) {
        return *input.voice_id;
    }
    return model_id;
}

}  // namespace

std::expected<settings::TtsVoicePreset, std::string> tts_voice_preset_from_input(
    const settings::TtsVoicePresetInput& input, const std::optional<std::string>& existing_id) {
    const std::string provider_id(text::trim_ascii(input.provider_id));
    if (provider_id.empty()) {
        return std::unexpected(std::string("A TTS provider is required for voice presets."));
    }
    const std::string model_id(text::trim_ascii(input.model_id));
    if (model_id.empty()) {
        return std::unexpected(std::string("A TTS model is required for voice presets."));
    }
    auto tuning = input.tuning;
    clamp_tts_tuning(tuning);
    tuning.normalize(input.provider_id);
    return settings::TtsVoicePreset{
        .id = existing_id ? *existing_id : "tts-preset-" + random::uuid_v4(),
        .label = preset_label(input, model_id),
        .provider_id = provider_id,
        .model_id = model_id,
        .voice_id = text::non_empty_trimmed(input.voice_id),
        .voice_profile_id = text::non_empty_trimmed(input.voice_profile_id),
        .voice_label_snapshot = text::non_empty_trimmed(input.voice_label_snapshot),
        .locale_snapshot = text::non_empty_trimmed(input.locale_snapshot),
        .tuning = std::move(tuning)};
}

void clamp_tts_tuning(settings::TtsVoiceTuningSettings& tuning) {
    tuning.tempo_rate = std::clamp(tuning.tempo_rate, 0.5f, 2.0f);
    tuning.expressiveness = std::clamp(tuning.expressiveness, 0.0f, 1.0f);
    tuning.randomness = std::clamp(tuning.randomness, 0.0f, 1.0f);
    tuning.guidance = std::clamp(tuning.guidance, 0.0f, 1.0f);
    tuning.stability = std::clamp(tuning.stability, 0.0f, 1.0f);
    tuning.exaggeration = std::clamp(tuning.exaggeration, 0.0f, 2.0f);
}

}  // namespace wim_dax::tts
