#include "settings/voice_presets.h"

#include <algorithm>
#include <cmath>

#include "platform/text/trim.h"

namespace wim_dax::settings {
namespace {

constexpr float kChangeEpsilon = 1.1920929e-7f;  // 2^-23

// Clamps `value` into [low, high] when that moves it by more than the epsilon; a value just
// outside the range stays as stored. True when it moved.
bool clamp_value(float& value, float low, float high) {
    const float clamped = std::clamp(value, low, high);
    if (!(std::fabs(clamped - value) > kChangeEpsilon)) {
        return false;
    }
    value = clamped;
    return true;
}

}  // namespace

bool TtsVoiceTuningSettings::normalize(std::string_view provider_id) {
    const float exaggeration_max =
        provider_id.find("chatterbox") != std::string_view::npos ? 2.0f : 1.0f;
    bool changed = false;
    changed |= clamp_value(tempo_rate, 0.5f, 2.0f);
    changed |= clamp_value(expressiveness, 0.0f, 1.0f);
    changed |= clamp_value(exaggeration, 0.0f, exaggeration_max);
    changed |= clamp_value(randomness, 0.0f, 1.0f);
    changed |= clamp_value(guidance, 0.0f, 1.0f);
    changed |= clamp_value(stability, 0.0f, 1.0f);
    changed |= clamp_value(repetition_penalty, 1.0f, 3.0f);
    auto trimmed = text::non_empty_trimmed(style_instructions);
    changed |= trimmed != style_instructions;
    style_instructions = std::move(trimmed);
    return changed;
}

}  // namespace wim_dax::settings
