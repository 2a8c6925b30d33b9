#pragma once

// The requests to speak text aloud and to render it to files, as the callers of the speech
// manager fill them.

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

// One request to render text to audio files instead of playing it.
struct TtsRenderRequest {
    std::string text;  // trimmed before use
    std::optional<std::string> locale;
    std::optional<std::string> voice_id;  // used as given
    std::optional<std::string> preset_id;
    // An unsaved preset, such as one still being edited; wins over `preset_id`.
    std::optional<settings::TtsVoicePreset> preset;
    // The origin, for the log.
    std::optional<std::string> trigger;
};

}  // namespace wim_dax::tts
