#pragma once

// The voices of the engine that the settings put in force.

#include <expected>
#include <string>
#include <vector>

#include "tts/engine_voices.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::tts {

// Blocking; an engine without a voice list gives an empty list.
std::expected<std::vector<VoiceInfo>, std::string> available_tts_voices(const TtsManager& manager);

}  // namespace wim_dax::tts
