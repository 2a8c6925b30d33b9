#pragma once

// Speaking text and stopping it, and the three voice previews: each checks its arguments,
// builds one speak request and hands it to the core with its own thread name.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "settings/voice_presets.h"
#include "tts/commands/speech_core.h"

namespace wim_dax::tts::commands {

inline constexpr std::string_view kDefaultPreviewText =
    "After the rain, Mina laughed softly, then whispered, 'Wait - did you hear that?' The room "
    "grew quiet, warm, and full of wonder.";

// The arguments of the three speak commands, as the page sends them.
struct SpeakArguments {
    std::string text;
    std::optional<std::string> locale;
    std::optional<std::string> preferred_voice_id;
    std::optional<std::string> preset_id;
    std::optional<float> playback_rate;
    std::optional<std::string> trigger;
    std::optional<bool> remember_last_output;
};

using SpeakResult = std::expected<void, std::string>;

SpeakResult tts_speak(SpeechCore& core, SpeakArguments arguments);
// A blank preset id is refused before anything is queued; an unknown one is the core's to choose.
SpeakResult tts_speak_with_preset(SpeechCore& core, SpeakArguments arguments);
// One reading part of a Reader document: the rate and length are checked and the Reader preset
// resolved before anything is queued.
SpeakResult tts_speak_reader(SpeechCore& core, SpeakArguments arguments);
void tts_stop(SpeechCore& core);

// The preview text trimmed, or the built-in sentence when nothing is left.
std::string preview_text(const std::optional<std::string>& text);

SpeakResult preview_tts_voice(SpeechCore& core, std::optional<std::string> voice_id,
                              const std::optional<std::string>& text);
SpeakResult preview_tts_voice_preset(SpeechCore& core, std::string preset_id,
                                     const std::optional<std::string>& text);
SpeakResult preview_tts_voice_preset_draft(SpeechCore& core,
                                           const settings::TtsVoicePresetInput& input,
                                           const std::optional<std::string>& text);

}  // namespace wim_dax::tts::commands
