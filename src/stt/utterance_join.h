#pragma once

// The text of a dictation heard in utterances, one after the other.

#include <string>
#include <string_view>

namespace wim_dax::stt {

// `words` after `before`, a space between them. Whisper hears each utterance on its own, so one
// that goes on after a full stop may begin in lower case: its first letter is raised there. The
// recogniser's casing anywhere else is left as it is.
std::string join_utterances(std::string_view before, std::string_view words);

}  // namespace wim_dax::stt
