/*
 * Turns a recording into a WAV file under a name that was free at the moment of creation. The
 * header comes first, made from the declared byte count, and the samples follow in pieces pulled
 * from a callback; float samples take the same path, converted piece by piece. Since the header is
 * not rewritten afterwards, the pieces have to match the declared size exactly, and a mismatch or
 * write error removes the file again.
 */
#include "history/recording_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "audio_toolkit/wav_header.h"
#include "history/file_ops.h"
#include "platform/log/log.h"
#include "platform/posix/write_all.h"

namespace wim_dax::history {
namespace {

constexpr int kMaxNameAttempts = 10000;

constexpr std::size_t kSamplesAtOnce = 1 << 16;

std::expected<std::string, std::string> wav_header(std::uint64_t data_bytes) {
    // WAV sizes are 32-bit, so data and header together must fit. At 32000 bytes a second the
    // limit is reached after about 37 hours.
    if (data_bytes > std::numeric_limits<std::uint32_t>::max() - audio_toolkit::kWavHeaderBytes) {
        return std::unexpected("The recording is too long for a WAV file.");
    }
    return audio_toolkit::pcm16_mono_wav_header(kRecordingSampleRate,
                                                static_cast<std::uint32_t>(data_bytes));
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    if (!posix::write_all(fd, bytes)) {
        return std::unexpected(os_error_text(errno));
    }
    return {};
}

// The header, then the pieces, which must add up to what the header says.
std::expected<void, std::string> write_wav(int fd, std::string_view header,
                                           std::uint64_t data_bytes, const Pcm16Pieces& next) {
    if (auto written = write_all(fd, header); !written) {
        return written;
    }
    std::uint64_t total = 0;
    while (true) {
        auto piece = next();
        if (!piece) {
            return std::unexpected(piece.error());
        }
        if (piece->empty()) {
            break;
        }
        total += piece->size();
        // Stops before writing the surplus piece, so a source that does not end cannot fill the
        // disk; the size check after the loop then reports the mismatch.
        if (total > data_bytes) {
            break;
        }
        if (auto written = write_all(fd, *piece); !written) {
            return written;
        }
    }
    if (total != data_bytes) {
        return std::unexpected(
            fmt::format("The recording holds {} bytes of samples, not {}.", total, data_bytes));
    }
    return {};
}

// The samples as 16-bit PCM, a bounded piece at a time.
Pcm16Pieces pcm16_pieces(std::span<const float> samples) {
    // The returned view points into `piece` and holds only until the next call. The samples
    // themselves are not copied and must outlive the callback.
    return [samples, piece = std::string()]() mutable {
        piece.clear();
        for (const float sample : samples.first(std::min(kSamplesAtOnce, samples.size()))) {
            // Unsigned, so the shift yields the plain high byte: -2 becomes 0xFFFE and is written
            // as FE FF.
            const auto value = static_cast<std::uint16_t>(to_pcm16(sample));
            piece += static_cast<char>(value & 0xFF);
            piece += static_cast<char>(value >> 8);
        }
        // Two bytes per sample; once no samples are left the piece stays empty, which ends the
        // recording.
        samples = samples.subspan(piece.size() / 2);
        return std::expected<std::string_view, std::string>(piece);
    };
}

}  // namespace

std::string recording_name(std::int64_t timestamp, int attempt) {
    if (attempt == 0) {
        return fmt::format("wim-dax-{}.wav", timestamp);
    }
    return fmt::format("wim-dax-{}-{}.wav", timestamp, attempt);
}

std::int16_t to_pcm16(float sample) {
    // 0.5 scales to 16383.5 and gives 16383; -1.0 gives -32767, so -32768 comes only from samples
    // below -1.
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
    return write_new_recording(folder, timestamp, std::uint64_t{samples.size()} * 2,
                               pcm16_pieces(samples));
}

std::expected<std::string, std::string> write_new_recording(const std::filesystem::path& folder,
                                                            std::int64_t timestamp,
                                                            std::uint64_t data_bytes,
                                                            const Pcm16Pieces& next) {
    const auto header = wav_header(data_bytes);
    if (!header) {
        return std::unexpected(header.error());
    }
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::string name = recording_name(timestamp, attempt);
        const auto path = folder / name;
        // O_EXCL makes the name test and the creation one step. Only a taken name leads to another
        // attempt, and no piece has been pulled by then, so the next attempt still starts at the
        // first sample.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return std::unexpected(os_error_text(errno));
        }
        auto written = write_wav(fd, *header, data_bytes, next);
        // Some file systems report a failed write only on close, so its result counts too, but an
        // earlier error is kept.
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
