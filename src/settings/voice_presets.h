#pragma once

// Saved voice choices and their tuning values.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace wim_dax::settings {

// One value of a per-model style control: a number, a boolean or a text.
struct TtsStyleControlValue {
    enum class Kind { Number, Boolean, Text };

    std::variant<float, bool, std::string> value;

    Kind kind() const { return static_cast<Kind>(value.index()); }
    bool operator==(const TtsStyleControlValue&) const = default;
};

struct TtsVoiceTuningSettings {
    float tempo_rate = 1.0f;
    float expressiveness = 0.5f;
    float exaggeration = 0.5f;
    float randomness = 0.7f;
    float guidance = 0.5f;
    float stability = 0.5f;
    float repetition_penalty = 1.2f;
    std::optional<std::string> style_instructions;
    std::map<std::string, TtsStyleControlValue> advanced_overrides;

    // Holds every value in its range for the preset's provider; true when anything changed.
    bool normalize(std::string_view provider_id);

    bool operator==(const TtsVoiceTuningSettings&) const = default;
};

struct TtsVoicePreset {
    std::string id;
    std::string label;
    std::string provider_id;
    std::string model_id;
    std::optional<std::string> voice_id;
    std::optional<std::string> voice_profile_id;
    std::optional<std::string> voice_label_snapshot;
    std::optional<std::string> locale_snapshot;
    TtsVoiceTuningSettings tuning;
    bool operator==(const TtsVoicePreset&) const = default;
};

// What callers send to create, update or preview a preset.
struct TtsVoicePresetInput {
    std::optional<std::string> label;
    std::string provider_id;
    std::string model_id;
    std::optional<std::string> voice_id;
    std::optional<std::string> voice_profile_id;
    std::optional<std::string> voice_label_snapshot;
    std::optional<std::string> locale_snapshot;
    TtsVoiceTuningSettings tuning;
    bool operator==(const TtsVoicePresetInput&) const = default;
};

}  // namespace wim_dax::settings
