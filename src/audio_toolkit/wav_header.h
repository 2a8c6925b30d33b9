#pragma once

// The 44-byte header of a RIFF WAVE file of mono 16-bit PCM.

#include <cstddef>
#include <cstdint>
#include <string>

namespace wim_dax::audio_toolkit {

inline constexpr std::size_t kWavHeaderBytes = 44;

// Little-endian fields, appended.
void append_le16(std::string& out, std::uint16_t value);
void append_le32(std::string& out, std::uint32_t value);

// `data_bytes` is the length of the samples that follow; the caller keeps it below 4 GiB - 44.
std::string pcm16_mono_wav_header(std::uint32_t sample_rate, std::uint32_t data_bytes);

}  // namespace wim_dax::audio_toolkit
