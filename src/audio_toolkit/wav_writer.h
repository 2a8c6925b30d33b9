#pragma once

// Mono float samples written as a 16-bit PCM WAV file.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "platform/posix/unique_fd.h"

namespace wim_dax::audio_toolkit {

// One sample as write_wav_file converts it.
std::int16_t pcm16_sample(float sample);

// The whole file in memory, samples converted as write_wav_file converts them.
std::string pcm16_mono_wav_bytes(std::span<const float> samples, std::uint32_t sample_rate);

// The C library's text and number of the last system error: "No such file (os error 2)".
std::string os_error_text();

// Each sample clamped to [-1, 1], scaled by 32767 and rounded half away from zero (NaN is 0);
// what stands at `path` is replaced through a private temporary file beside it, a link there
// itself and never its target, and the file is no more open than `widest` (less the umask).
// Fails with "Failed to write WAV '{path}': {error}".
std::expected<void, std::string> write_wav_file(const std::filesystem::path& path,
                                                std::span<const float> samples,
                                                std::uint32_t sample_rate, mode_t widest = 0666);

// As write_wav_file, into a file already opened for writing and empty; `path` names it in the
// messages.
std::expected<void, std::string> write_wav_into(posix::UniqueFd out,
                                                const std::filesystem::path& path,
                                                std::span<const float> samples,
                                                std::uint32_t sample_rate);

// As write_wav_file, into a new file that only its owner may read (mode 0600); a file already
// at `path` is not touched and fails the write.
std::expected<void, std::string> write_new_private_wav_file(const std::filesystem::path& path,
                                                            std::span<const float> samples,
                                                            std::uint32_t sample_rate);

// Makes `path` a new empty file that only its owner may read, for a program to write into.
std::expected<void, std::string> create_private_file(const std::filesystem::path& path);

}  // namespace wim_dax::audio_toolkit
