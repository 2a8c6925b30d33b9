#pragma once

// Where a piece's decoding heard nothing of speech that is there. After a sentence and a pause
// the decoder sometimes emits only blanks through the next sentence or paragraph, in pieces cut
// anywhere; the same stretch heard on its own is heard whole. A stretch of loud sound with no
// token in it, between two pauses, is found here so that it can be heard again alone.

#include <cstddef>
#include <span>
#include <vector>

namespace wim_dax::stt::engines::parakeet_tdt {

struct Stretch {
    std::size_t begin = 0;  // samples
    std::size_t end = 0;
};

// The stretches of `samples` between two tokens at least 2 s apart (or a token and an edge)
// that hold at least a second of loud sound, given the seconds at which the tokens were
// emitted, in order. Each begins in the quietest moment of the second after the token before it
// and ends in that of the second before the next one. None when no token was heard at all.
std::vector<Stretch> unheard_stretches(std::span<const float> samples,
                                       std::span<const float> token_seconds);

}  // namespace wim_dax::stt::engines::parakeet_tdt
