#pragma once

// The voices of an engine and the choice of the one that speaks a request.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_types.h"
#include "tts/speech_resolution.h"

namespace wim_dax::tts {

struct VoiceInfo {
    std::string id;
    std::string label;
    std::optional<std::string> locale;
    TtsEngineKind engine = TtsEngineKind::System;
    bool installed = false;
    bool available = false;
    bool operator==(const VoiceInfo&) const = default;
};

// What an engine speaks with when neither the request, the settings nor the locale name a
// listed voice: the first listed, or none so the engine takes its own default.
enum class UnmatchedVoice { FirstListed, EngineDefault };

// The request's voice, else the first of the voice settings that names a listed voice, else
// the locale's exact or language match, else as `unmatched` says; none for an empty list.
std::optional<VoiceInfo> choose_engine_voice(
    const std::vector<VoiceInfo>& voices, const settings::AppSettings& settings,
    const std::optional<std::string>& locale, const std::optional<std::string>& voice_id,
    UnmatchedVoice unmatched = UnmatchedVoice::FirstListed);

// False for placeholders and for the ids of built-in models, packs, engines and providers.
bool is_custom_mlx_voice_id(std::string_view id);

}  // namespace wim_dax::tts
