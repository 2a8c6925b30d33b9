#pragma once

// Whether a voice that a caller names is one that Wim Dax has: an id that names none is refused
// before it reaches an engine, which may take it as a file name.

#include <expected>
#include <optional>
#include <string>

#include "settings/settings_types.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::tts {

// None or blank passes, and so does a plain name (letters, digits, "-", "_", "." and spaces, not
// starting with "." and without ".."), which the engine takes as it takes a language code. Any
// other id must be one of the voices of the engine that `settings` put in force (the list
// GET /v1/voices gives).
std::expected<void, std::string> check_requested_voice(const TtsManager& manager,
                                                       const settings::AppSettings& settings,
                                                       const std::optional<std::string>& voice_id);

}  // namespace wim_dax::tts
