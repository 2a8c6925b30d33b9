#pragma once

// Mono samples brought to 16 kHz by linear interpolation, in one pass.

#include <cstdint>
#include <span>
#include <vector>

namespace wim_dax::file_transcription {

// Empty input, input at 16 kHz and input of an unknown rate (0) come back as they are.
std::vector<float> resample_to_16k(std::span<const float> samples, std::uint32_t rate);

}  // namespace wim_dax::file_transcription
