#pragma once

// A dictation with a Whisper or Parakeet row of the catalogue, heard in the speaker's pauses as
// the built-in recogniser hears its own (whisper_dictation.h): each utterance is decoded by the
// row's loaded engine with the settings and the recognition hints a decode of the whole recording
// takes, so that after the release only the last one is left.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/model_info.h"
#include "settings/settings_types.h"
#include "stt/followed_dictation.h"

namespace wim_dax::stt {

// Whether a dictation by a row of `engine` with these settings is heard utterance by utterance:
// the engines that decode a part of a recording as they decode the whole; Whisper's translation
// is made from the whole recording after the release.
bool heard_in_utterances(models::EngineType engine, const settings::AppSettings& settings);

// The terms Whisper is prompted with for the dictation as they stand; none: no prompt.
using RecognitionHints = std::function<std::optional<std::vector<std::string>>()>;

// The thread body; a failure is logged and the whole recording is decoded after the release.
// `hints` (when given) is asked before each utterance is heard.
void run_row_session(DictationFollower follower, RecognitionHints hints);

}  // namespace wim_dax::stt
