#pragma once

#include <cstddef>
#include <limits>
#include <span>

namespace wim_dax::stt::engines {

// Index of the highest score, scanning up from index 0 with a strictly-greater test: the first of
// equal maxima wins, a NaN never wins, and 0 is returned when nothing beats minus infinity.
inline std::size_t first_best_index(std::span<const float> scores) {
    std::size_t best = 0;
    float best_score = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < scores.size(); ++i) {
        if (scores[i] > best_score) {
            best_score = scores[i];
            best = i;
        }
    }
    return best;
}

}  // namespace wim_dax::stt::engines
