#pragma once

// Where a long recording is cut into pieces that are each heard whole: in the middle of the
// longest pause near the longest piece's end. An encoding that begins or ends inside speech
// hears nothing for tens of seconds around that edge (its attention spans the whole window), so
// the pieces meet in pauses. Pieces near a minute long lost whole sentences after a pause even
// so (the decoder emitted only blanks through them), pieces of at most half a minute did not.

#include <cstddef>
#include <span>
#include <vector>

namespace wim_dax::stt::engines::parakeet_tdt {

struct PieceLimits {
    std::size_t longest = 30 * 16000;  // samples; what the encoder hears whole
    std::size_t search = 15 * 16000;   // the end of a piece falls in its last `search` samples
    std::size_t quiet = 4000;          // the span whose power is compared, 0.25 s
};

// The end of each piece, the last one samples.size(); one piece when the recording is no
// longer than `limits.longest`.
std::vector<std::size_t> piece_ends(std::span<const float> samples, const PieceLimits& limits = {});

}  // namespace wim_dax::stt::engines::parakeet_tdt
