/*
 * Converts mono floats to 16-bit PCM and puts them on disk as a WAV file. The whole file is first
 * built in memory by pcm16_mono_wav_bytes, then either replaces what stands at a path or goes into
 * a descriptor the caller opened. Failures come back as text naming the path.
 */
#include "audio_toolkit/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/core.h>

#include "audio_toolkit/wav_header.h"
#include "platform/posix/file_replace.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"

namespace wim_dax::audio_toolkit {

std::int16_t pcm16_sample(float sample) {
    // Clamping leaves a NaN as it is, and converting one to an integer is undefined, so it is
    // caught first.
    if (std::isnan(sample)) {
        return 0;
    }
    // The scale is symmetric: -1 becomes -32767, and -32768 is never produced. 0.5 gives 16383.5,
    // rounded to 16384.
    return static_cast<std::int16_t>(std::round(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

// Reads errno, so call it right after the failing call, before another one can overwrite it.
std::string os_error_text() {
    return fmt::format("{} (os error {})", std::strerror(errno), errno);
}

std::string pcm16_mono_wav_bytes(std::span<const float> samples, std::uint32_t sample_rate) {
    // WAV sizes are 32-bit fields, so the data is capped to keep header and samples together
    // within that range; samples past the cap are left out.
    constexpr std::uint64_t kMostDataBytes = 0xFFFFFFFFull - kWavHeaderBytes;
    const std::uint64_t data_bytes = std::min<std::uint64_t>(samples.size() * 2, kMostDataBytes);
    std::string bytes = pcm16_mono_wav_header(sample_rate, static_cast<std::uint32_t>(data_bytes));
    bytes.reserve(kWavHeaderBytes + data_bytes);
    for (std::size_t i = 0; i < data_bytes / 2; ++i) {
        append_le16(bytes, static_cast<std::uint16_t>(pcm16_sample(samples[i])));
    }
    return bytes;
}

std::expected<void, std::string> write_wav_file(const std::filesystem::path& path,
                                                std::span<const float> samples,
                                                std::uint32_t sample_rate, mode_t widest) {
    if (auto written =
            posix::replace_file(path, pcm16_mono_wav_bytes(samples, sample_rate), widest);
        !written) {
        return std::unexpected(
            fmt::format("Failed to write WAV '{}': {}", path.string(), written.error()));
    }
    return {};
}

std::expected<void, std::string> write_wav_into(posix::UniqueFd out,
                                                const std::filesystem::path& path,
                                                std::span<const float> samples,
                                                std::uint32_t sample_rate) {
    const auto bytes = pcm16_mono_wav_bytes(samples, sample_rate);
    // A close that fails counts as a failed write, since some errors surface only there. release()
    // gives up ownership first, so the descriptor isn't closed a second time.
    if (!posix::write_all(out.get(), bytes) || ::close(out.release()) != 0) {
        return std::unexpected(
            fmt::format("Failed to finalize WAV '{}': {}", path.string(), os_error_text()));
    }
    return {};
}

std::expected<void, std::string> create_private_file(const std::filesystem::path& path) {
    // O_EXCL makes an existing name fail, even a dangling link, and mode 0600 applies from the
    // moment of creation.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::unexpected(
            fmt::format("Failed to write WAV '{}': {}", path.string(), os_error_text()));
    }
    ::close(fd);
    return {};
}

std::expected<void, std::string> write_new_private_wav_file(const std::filesystem::path& path,
                                                            std::span<const float> samples,
                                                            std::uint32_t sample_rate) {
    // Claiming the name must come first: write_wav_file replaces whatever it finds, so alone it
    // would overwrite an existing file. Here it replaces the empty one just made.
    if (auto created = create_private_file(path); !created) {
        return created;
    }
    return write_wav_file(path, samples, sample_rate, 0600);
}

}  // namespace wim_dax::audio_toolkit
