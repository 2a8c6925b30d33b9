#pragma once

// The recording of a history entry: 16-bit mono WAV at 16 kHz in a file of its own.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace wim_dax::history {

inline constexpr std::uint32_t kRecordingSampleRate = 16000;

// The sample scaled by 32767, cut towards zero and kept in the 16-bit range; NaN gives 0.
std::int16_t to_pcm16(float sample);

// "wim-dax-{timestamp}.wav" for the first attempt, "wim-dax-{timestamp}-{attempt}.wav" after.
std::string recording_name(std::int64_t timestamp, int attempt);

// Creates a new file "wim-dax-{timestamp}.wav" in `folder` (or "wim-dax-{timestamp}-1.wav",
// "-2", ... when that name is taken, so no recording is ever replaced) and writes the samples.
// Answers the file name.
std::expected<std::string, std::string> write_new_recording(const std::filesystem::path& folder,
                                                            std::int64_t timestamp,
                                                            std::span<const float> samples);

// The next piece of a recording's 16-bit little-endian samples; an empty piece ends it.
using Pcm16Pieces = std::function<std::expected<std::string_view, std::string>()>;

// As above, from `data_bytes` of samples given piece by piece, so that no copy of the whole
// recording is made. A piece's failure, or pieces that do not add up to `data_bytes`, leave no
// file.
std::expected<std::string, std::string> write_new_recording(const std::filesystem::path& folder,
                                                            std::int64_t timestamp,
                                                            std::uint64_t data_bytes,
                                                            const Pcm16Pieces& next);

}  // namespace wim_dax::history
