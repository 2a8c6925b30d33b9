#include "history/recording_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/core.h>

#include "audio_toolkit/wav_header.h"
#include "history/file_ops.h"
#include "platform/log/log.h"
#include "platform/posix/write_all.h"

namespace wim_dax::history {
namespace {

constexpr int kMaxNameAttempts = 10000;

void put_u16(std::vector<char>& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

std::expected<std::vector<char>, std::string> wav_bytes(std::span<const float> samples) {
    const std::uint64_t data_bytes = std::uint64_t{samples.size()} * 2;
    if (data_bytes > std::numeric_limits<std::uint32_t>::max() - audio_toolkit::kWavHeaderBytes) {
        return std::unexpected("The recording is too long for a WAV file.");
    }
    const std::string header = audio_toolkit::pcm16_mono_wav_header(
        kRecordingSampleRate, static_cast<std::uint32_t>(data_bytes));
    std::vector<char> out(header.begin(), header.end());
    out.reserve(audio_toolkit::kWavHeaderBytes + data_bytes);
    for (const float sample : samples) {
        put_u16(out, static_cast<std::uint16_t>(to_pcm16(sample)));
    }
    return out;
}

std::expected<void, std::string> write_all(int fd, const std::vector<char>& bytes) {
    if (!posix::write_all(fd, std::string_view(bytes.data(), bytes.size()))) {
        return std::unexpected(os_error_text(errno));
    }
    return {};
}

}  // namespace

std::string recording_name(std::int64_t timestamp, int attempt) {
    if (attempt == 0) {
        return fmt::format("wim-dax-{}.wav", timestamp);
    }
    return fmt::format("wim-dax-{}-{}.wav", timestamp, attempt);
}

std::int16_t to_pcm16(float sample) {
    const float scaled = sample * 32767.0F;
    // Clamped before the cast: a NaN or out-of-range value has no defined integer conversion.
    if (std::isnan(scaled)) {
        return 0;
    }
    if (scaled >= 32767.0F) {
        return 32767;
    }
    if (scaled <= -32768.0F) {
        return -32768;
    }
    return static_cast<std::int16_t>(std::trunc(scaled));
}

std::expected<std::string, std::string> write_new_recording(const std::filesystem::path& folder,
                                                            std::int64_t timestamp,
                                                            std::span<const float> samples) {
    auto bytes = wav_bytes(samples);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::string name = recording_name(timestamp, attempt);
        const auto path = folder / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return std::unexpected(os_error_text(errno));
        }
        auto written = write_all(fd, *bytes);
        const int closed = ::close(fd);
        if (written && closed != 0) {
            written = std::unexpected(os_error_text(errno));
        }
        if (!written) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            return std::unexpected(written.error());
        }
        log::debug("wim_dax::audio_toolkit::audio::utils", "Saved WAV file: \"{}\"", path.string());
        return name;
    }
    return std::unexpected(
        fmt::format("Every recording name for the time {} is already taken.", timestamp));
}

}  // namespace wim_dax::history
