#pragma once

// Mono samples brought to 16 kHz by linear interpolation, in one pass.

#include <cstdint>
#include <span>
#include <vector>

namespace wim_dax::file_transcription {

// `rate` is never 0 (the WAV reader refuses it). Empty input, or input at 16 kHz, comes back as
// it is.
std::vector<float> resample_to_16k(std::span<const float> samples, std::uint32_t rate);

}  // namespace wim_dax::file_transcription
