#pragma once

// Greedy token-and-duration decoding: the LSTM prediction network runs on each token emitted
// (not on blanks), the joint network scores the token and the frames to move on by, and the
// walk ends past the last encoder frame.

#include <vector>

#include "stt/engines/cpu_math/thread_pool.h"
#include "stt/engines/parakeet_tdt/weights.h"

namespace wim_dax::stt::engines::parakeet_tdt {

inline constexpr int kEndOfText = 3;
inline constexpr int kMaxSymbolsPerFrame = 10;

// Every step's token (blanks too) and the frames it moved on, after the blank that starts the
// walk with a duration of 0.
struct Steps {
    std::vector<int> tokens;
    std::vector<int> durations;
};

Steps decode(const Weights& weights, const std::vector<float>& encoded, cpu_math::ThreadPool& pool);

}  // namespace wim_dax::stt::engines::parakeet_tdt
