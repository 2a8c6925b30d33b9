#pragma once

// Offline noise removal over a whole signal: the noise floor of every frequency bin is estimated
// from the entire buffer first, then subtracted frame by frame with overlap-add.

#include <span>
#include <vector>

namespace wim_dax::audio_toolkit {

inline constexpr std::size_t kSpectralFrame = 1024;

// Parameters of one strength, clamped to [0, 1].
struct SpectralStrength {
    float over_subtraction;
    float gain_floor;
};
SpectralStrength spectral_strength(float strength);

// Returns exactly as many samples as `signal` holds; signals shorter than one frame come back
// unchanged.
std::vector<float> spectral_subtract(std::span<const float> signal, float strength);

}  // namespace wim_dax::audio_toolkit
