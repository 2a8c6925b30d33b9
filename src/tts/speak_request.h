#pragma once

// One request to speak text aloud, as every caller of the speech manager fills it.

#include <optional>
#include <string>

#include "settings/voice_presets.h"

namespace wim_dax::tts {

struct SpeakRequest {
    std::string text;  // trimmed by the handler
    std::optional<std::string> locale;
    std::optional<std::string> preferred_voice_id;
    std::optional<std::string> preset_id;
    // A complete preset that is not saved (a draft preview, an inline voice).
    std::optional<settings::TtsVoicePreset> preset;
    // The origin, for the log and the runtime preparation of previews.
    std::optional<std::string> trigger;
    bool remember_last_output = false;
};

}  // namespace wim_dax::tts
