#pragma once

// WAV audio from outside as one mono channel of floats: headers outside fixed limits are refused
// with a message naming the source, all channels are folded into one, and the result is bounded.
// The header's sample rate is kept.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio_toolkit/wav_reader.h"
#include "platform/file_access/file_source.h"

namespace wim_dax::audio_toolkit {

inline constexpr std::uint16_t kMaxWavChannels = 8;
inline constexpr std::uint32_t kMaxWavSampleRate = 384'000;
// Below this a WAV is no speech recording, and its 16 kHz form would grow without bound.
inline constexpr std::uint32_t kMinWavSampleRate = 4'000;
inline constexpr std::uint64_t kMaxWavFrames = 120'000'000;

struct WavSamples {
    std::vector<float> samples;  // each in [-1, 1]
    std::uint32_t sample_rate = 0;
};

// None when the header is acceptable; otherwise the message, starting with `label`.
std::optional<std::string> validate_wav_header(const WavSpec& spec, std::uint64_t frames,
                                               std::string_view label);

// The refusals every decoder of outside audio gives, starting with `label`: a length declared
// above kMaxWavFrames, samples found beyond it, and a sample that is no finite number.
std::optional<std::string> declared_frames_refusal(std::uint64_t frames, std::string_view label);
std::string frame_limit_refusal(std::string_view label);
std::string non_finite_sample_refusal(std::string_view label);

// A checked source is read through its descriptor; the messages name its path.
std::expected<WavSamples, std::string> read_wav_file_samples(const file_access::FileSource& source);
std::expected<WavSamples, std::string> read_wav_bytes_samples(std::span<const std::byte> bytes);

// Why the file's samples cannot be read, judged from its header alone and worded as
// read_wav_file_samples words it; none for a header it would read on from.
std::optional<std::string> wav_file_header_refusal(const file_access::FileSource& source);

}  // namespace wim_dax::audio_toolkit
