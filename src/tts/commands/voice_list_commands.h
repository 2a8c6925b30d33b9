#pragma once

// The voice lists of the pages and the preparation of the local speech runtime, each job on a
// speech command thread of its own.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tts/commands/speech_core.h"

namespace wim_dax::tts::commands {

using VoiceList = std::expected<std::vector<VoiceInfo>, std::string>;

VoiceList get_available_tts_voices(SpeechCore& core);
// As get_available_tts_voices, after the kept system voices were forgotten (only when the
// runtime check passed).
VoiceList refresh_tts_voices(SpeechCore& core);
// The voices a provider and model would offer, from a private copy of the settings.
VoiceList get_tts_voices_for_selection(SpeechCore& core, std::string provider_id,
                                       std::optional<std::string> model_id);
std::expected<void, std::string> prepare_sidecar_engine(SpeechCore& core, std::string provider_id);

}  // namespace wim_dax::tts::commands
