#pragma once

#include <cmath>
#include <numbers>
#include <span>

namespace wim_dax::test {

// Power of one frequency in 16 kHz samples; a half-scale sine over one second gives about
// 1.6e7 at its own frequency.
inline double goertzel(std::span<const float> samples, double frequency) {
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / 16000.0);
    double previous = 0.0;
    double before = 0.0;
    for (const float sample : samples) {
        const double current = sample + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    return previous * previous + before * before - coefficient * previous * before;
}

}  // namespace wim_dax::test
