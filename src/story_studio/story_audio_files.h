#pragma once

// The story studio's audio routines: any audio file in as mono floats, a linear rate change,
// and mono samples out as a 16-bit PCM WAV file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace wim_dax::story_studio {

// Every clip, timeline and story runs at this rate.
inline constexpr std::uint32_t kStorySampleRate = 24000;

// The container and codec are found from the content; several channels are folded to mono,
// then the rate is changed with `resample_story_audio`.
std::expected<std::vector<float>, std::string> decode_rendered_audio(
    const std::filesystem::path& path, std::uint32_t target_rate_hz);

// Several channels to one: each group of `channels` samples becomes their mean; a short last
// group the mean of what it has.
std::vector<float> fold_to_mono(std::span<const float> interleaved, std::size_t channels);

// Linear interpolation, no filtering; never fails.
std::vector<float> resample_story_audio(std::span<const float> samples,
                                        std::uint32_t source_rate_hz, std::uint32_t target_rate_hz);

// Written to a private temporary file beside `path` and renamed into place once complete, so that
// a failure leaves no new file and keeps what was at `path`, and a link there is never written
// through.
std::expected<void, std::string> write_story_wav(const std::filesystem::path& path,
                                                 std::span<const float> samples,
                                                 std::uint32_t sample_rate_hz);

// Sample count to milliseconds, halves away from zero, saturated to 32 bits.
std::uint32_t story_samples_to_ms(std::uint64_t samples, std::uint32_t sample_rate_hz);

}  // namespace wim_dax::story_studio
