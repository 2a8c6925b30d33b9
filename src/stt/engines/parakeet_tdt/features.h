#pragma once

// NeMo's log-mel features of 16 kHz samples: pre-emphasis 0.97, a 400-sample symmetric Hann
// window in a 512-point FFT every 160 samples (frames centred, zero padded), 128 Slaney mel
// bands, log with a 2^-24 guard, then each band normalised over the recording's frames.

#include <expected>
#include <span>
#include <string>

#include "stt/engines/feature_matrix.h"

namespace wim_dax::stt::engines::parakeet_tdt {

inline constexpr int kMelBins = 128;
inline constexpr int kHop = 160;

// samples / 160 + 1 rows of kMelBins; the last row, past the samples' end, is zero. Fails for
// fewer than two hops of samples, where a band has no spread to normalise by.
std::expected<FeatureMatrix, std::string> log_mel(std::span<const float> samples);

// The rows of log_mel that lie over the samples.
inline std::size_t valid_frames(std::size_t samples) {
    return samples / kHop;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
