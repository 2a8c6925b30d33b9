/*
 * Picks the voice preset for Reader speech and returns it as a copy with the requested rate
 * applied. An explicit id is strict and fails when unknown, while without one the choice falls
 * back step by step and always yields a preset. Saved settings are only read.
 */
#include "tts/reader_audio/reader_voice_preset.h"

#include <algorithm>

#include <fmt/core.h>

#include "platform/text/trim.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_normalization.h"

namespace wim_dax::tts::reader_audio {
namespace {

// The result points into the list held by `settings`, so it is valid only while that list is
// unchanged; callers here copy it at once. With duplicate ids the first match wins, and null means
// there is none.
const settings::TtsVoicePreset* find_preset(const settings::AppSettings& settings,
                                            const std::string& id) {
    const auto& presets = settings::field::tts_voice_presets(settings);
    const auto found =
        std::ranges::find_if(presets, [&](const auto& preset) { return preset.id == id; });
    return found == presets.end() ? nullptr : &*found;
}

settings::TtsVoicePreset fallback_preset(const settings::AppSettings& settings) {
    // An active id whose preset no longer exists is no error: the search goes on to the first
    // saved preset.
    if (const auto& active_id = settings::field::tts_active_preset_id(settings)) {
        if (const auto* active = find_preset(settings, *active_id)) {
            return *active;
        }
    }
    if (const auto& presets = settings::field::tts_voice_presets(settings); !presets.empty()) {
        return presets.front();
    }
    return settings::tts_preset_from_selection(settings);
}

}  // namespace

std::expected<settings::TtsVoicePreset, std::string> resolve_reader_voice_preset(
    const settings::AppSettings& settings, const std::optional<std::string>& preset_id,
    std::optional<float> playback_rate) {
    settings::TtsVoicePreset preset;
    // Trimming serves only the blank test. The lookup uses the id as given, so " a " does not find
    // a preset with the id "a".
    if (preset_id && !text::trim(*preset_id).empty()) {
        const auto* named = find_preset(settings, *preset_id);
        if (named == nullptr) {
            return std::unexpected(fmt::format("Unknown Reader voice preset '{}'.", *preset_id));
        }
        preset = *named;
    } else {
        preset = fallback_preset(settings);
    }
    // A rate of 3.0 becomes 2.0 and 0.1 becomes 0.5. Without a rate the preset keeps its own
    // tempo.
    if (playback_rate) {
        preset.tuning.tempo_rate = std::clamp(*playback_rate, 0.5f, 2.0f);
    }
    return preset;
}

}  // namespace wim_dax::tts::reader_audio
