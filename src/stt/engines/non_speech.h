#pragma once

// The notes Whisper-family models write for what they hear besides speech: "[BLANK_AUDIO]" for
// silence, "(upbeat music)", "[Music]", "*cough*", "♪". Trained on subtitles, they give such a
// note a segment of its own; none of it was said, so none of it belongs in a transcript.

#include <string_view>

namespace wim_dax::stt::engines {

// Whether a segment's text holds no speech: only white space, or only bracketed,
// parenthesised or starred notes and music signs, with the punctuation between them.
bool is_non_speech(std::string_view segment_text);

}  // namespace wim_dax::stt::engines
