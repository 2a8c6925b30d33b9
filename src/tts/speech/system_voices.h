#pragma once

// The voices espeak-ng offers, as `espeak-ng --voices` lists them.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tts/engine_voices.h"

namespace wim_dax::tts {

// One voice per row of the table after its header: the name column with "_" as " " for id and
// label, the language column as the locale; rows of fewer than five columns are skipped.
std::vector<VoiceInfo> parse_system_voices(std::string_view listing);

// "Failed to enumerate system voices: {}" when espeak-ng cannot be run.
std::expected<std::vector<VoiceInfo>, std::string> list_macos_voices();

}  // namespace wim_dax::tts
