#include "tts/voice_preset_input.h"

#include <algorithm>

#include "platform/random/random.h"
#include "settings/unicode_text.h"

namespace wim_dax::tts {
namespace {

bool blank(const std::optional<std::string>& text) {
    return !text || settings::trim_white_space(*text).empty();
}

std::string preset_label(const settings::TtsVoicePresetInput& input, const std::string& model) {
    for (const auto* candidate : {&input.label, &input.voice_label_snapshot}) {
        if (!blank(*candidate)) {
            return std::string(settings::trim_white_space(**candidate));
        }
    }
    if (!blank(input.voice_profile_id)) {
        return "Cloned Voice";
    }
    if (!blank(input.voice_id)) {
        return std::string(settings::trim_white_space(*input.voice_id));
    }
    return model;
}

}  // namespace

std::expected<settings::TtsVoicePreset, std::string> voice_preset_from_input(
    const settings::TtsVoicePresetInput& input, const std::optional<std::string>& id) {
    const std::string provider(settings::trim_white_space(input.provider_id));
    const std::string model(settings::trim_white_space(input.model_id));
    if (provider.empty()) {
        return std::unexpected(std::string("A TTS provider is required for voice presets."));
    }
    if (model.empty()) {
        return std::unexpected(std::string("A TTS model is required for voice presets."));
    }
    settings::TtsVoiceTuningSettings tuning = input.tuning;
    tuning.tempo_rate = std::clamp(tuning.tempo_rate, 0.5f, 2.0f);
    tuning.expressiveness = std::clamp(tuning.expressiveness, 0.0f, 1.0f);
    tuning.exaggeration = std::clamp(tuning.exaggeration, 0.0f, 2.0f);
    tuning.randomness = std::clamp(tuning.randomness, 0.0f, 1.0f);
    tuning.guidance = std::clamp(tuning.guidance, 0.0f, 1.0f);
    tuning.stability = std::clamp(tuning.stability, 0.0f, 1.0f);
    (void)tuning.normalize(provider);
    return settings::TtsVoicePreset{
        .id = id.value_or("tts-preset-" + random::uuid_v4()),
        .label = preset_label(input, model),
        .provider_id = provider,
        .model_id = model,
        .voice_id = input.voice_id,
        .voice_profile_id = input.voice_profile_id,
        .voice_label_snapshot = input.voice_label_snapshot,
        .locale_snapshot = input.locale_snapshot,
        .tuning = std::move(tuning)};
}

}  // namespace wim_dax::tts
