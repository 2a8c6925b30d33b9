#pragma once

// The sample encodings the local recognition servers take: raw 32-bit floats, 16-bit PCM,
// a mono 16 kHz WAV file and Base64 text.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/base64.h"

namespace wim_dax::stt::servers {

// Clamped to [-1, 1], scaled by 32767 and rounded half away from zero; NaN gives 0.
std::int16_t pcm16_rounded(float sample);

// The samples as they lie in memory, little-endian, 4 bytes each.
std::string f32le_bytes(std::span<const float> samples);
// The rounded samples, little-endian, 2 bytes each.
std::string pcm16_bytes(std::span<const float> samples);

// RIFF WAVE, PCM, mono, 16000 Hz, 16-bit.
std::expected<std::string, std::string> encode_wav(std::span<const float> samples);

// The standard alphabet with "=" padding.
using text::base64_encode;

}  // namespace wim_dax::stt::servers
