/*
 * Moves audio between files and mono floats. Reading tries the direct 16-bit WAV path first and
 * falls back to FFmpeg, then folds channels and changes the rate, in that order, so that the
 * resampler sees one channel. Writing converts back to 16-bit samples in blocks, inside a callback
 * that fills the replacement file. Errors come back as text that names the step that failed.
 */
#include "story_studio/story_audio_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include <fmt/core.h>

#include "audio_toolkit/playback/audio_decoder.h"
#include "audio_toolkit/wav_header.h"
#include "audio_toolkit/wav_reader.h"
#include "platform/posix/file_replace.h"
#include "platform/posix/system_error.h"
#include "platform/posix/write_all.h"
#include "platform/text/utf8.h"

namespace wim_dax::story_studio {
namespace {

// For messages only: bytes that are not valid UTF-8 are replaced, so the result may not open the
// file.
std::string shown(const std::filesystem::path& path) {
    return text::utf8_lossy(path.native());
}

std::expected<audio_toolkit::playback::File, std::string> open_for_reading(
    const std::filesystem::path& path) {
    // fopen stops at the first NUL and would open a different, shorter name.
    if (path.native().find('\0') != std::string::npos) {
        return std::unexpected("file name contained an unexpected NUL byte");
    }
    audio_toolkit::playback::File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::unexpected(posix::os_error_text(errno));
    }
    return file;
}

// Scales by 32767 and cuts toward zero: 0.5 becomes 16383, 1.0 becomes 32767 and -2.0 is held at
// -32768. The clamp must come before the cast, since converting a float outside the integer's
// range is undefined; NaN would slip through the clamp, so it becomes silence first.
std::int16_t story_pcm16(float x) {
    if (std::isnan(x)) {
        return 0;
    }
    return static_cast<std::int16_t>(std::clamp(x * 32767.0f, -32768.0f, 32767.0f));
}

struct Interleaved {
    std::vector<float> samples;
    std::uint16_t channels = 1;
    std::uint32_t sample_rate = 0;
};

// 16-bit PCM WAV, the form of every clip, is read here: FFmpeg's probing of the content costs
// more than decoding a short clip. The values are those FFmpeg gives (x / 32768). None for any
// other content.
std::optional<Interleaved> read_pcm16_wav(const std::filesystem::path& path) {
    auto reader = audio_toolkit::WavReader::open_file(path);
    if (!reader) {
        return std::nullopt;
    }
    const auto& spec = reader->spec();
    if (spec.format != audio_toolkit::WavSampleFormat::Int || spec.bits_per_sample != 16 ||
        spec.channels == 0 || spec.sample_rate == 0) {
        return std::nullopt;
    }
    Interleaved audio{.channels = spec.channels, .sample_rate = spec.sample_rate};
    // The smaller of the two counts bounds both the reservation and the loops, so a header that
    // claims more than the file holds does not cause a huge allocation.
    const auto present =
        std::min<std::uint64_t>(reader->total_samples(), reader->available_samples());
    audio.samples.reserve(static_cast<std::size_t>(present));
    if (reader->holds_int16()) {
        // The common file read in blocks: a long item holds tens of millions of samples.
        std::vector<std::int16_t> block(16 * 1024);
        for (std::uint64_t left = present; left > 0;) {
            // Asking for no more than what is left keeps the subtraction below from wrapping.
            const auto got = reader->read_int16(std::span(block).first(
                static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()))));
            // A failed or empty read ends the loop, which would otherwise never finish; the
            // samples read so far are returned.
            if (!got || *got == 0) {
                break;
            }
            for (std::size_t i = 0; i < *got; ++i) {
                audio.samples.push_back(static_cast<float>(block[i]) / 32768.0f);
            }
            left -= *got;
        }
        return audio;
    }
    for (std::uint64_t i = 0; i < present; ++i) {
        const auto sample = reader->read_int();
        if (!sample) {
            break;
        }
        audio.samples.push_back(static_cast<float>(*sample) / 32768.0f);
    }
    return audio;
}

// Takes over the open file. A read shorter than the chunk marks the end, and its samples are
// appended before that test: 20000 samples arrive as 8192, 8192 and 3616. A length that is an
// exact multiple of 8192 needs one more, empty read.
std::expected<Interleaved, std::string> decode_with_ffmpeg(const std::filesystem::path& path,
                                                           audio_toolkit::playback::File file) {
    auto decoder = audio_toolkit::playback::AudioDecoder::open_native(std::move(file));
    if (!decoder) {
        return std::unexpected(
            fmt::format("Failed to decode rendered audio '{}': {}", shown(path), decoder.error()));
    }
    Interleaved audio{.channels = (*decoder)->channels(), .sample_rate = (*decoder)->sample_rate()};
    std::vector<float> chunk(8192);
    for (;;) {
        const std::size_t got = (*decoder)->read(chunk);
        audio.samples.insert(audio.samples.end(), chunk.begin(),
                             chunk.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < chunk.size()) {
            return audio;
        }
    }
}

}  // namespace

std::expected<std::vector<float>, std::string> decode_rendered_audio(
    const std::filesystem::path& path, std::uint32_t target_rate_hz) {
    // Opened before the WAV attempt, which opens the path itself, so that a missing or unreadable
    // file is reported as an open failure and not as a decoding one. The handle is then ready for
    // FFmpeg.
    auto file = open_for_reading(path);
    if (!file) {
        return std::unexpected(
            fmt::format("Failed to open rendered audio '{}': {}", shown(path), file.error()));
    }
    auto audio = read_pcm16_wav(path);
    if (!audio) {
        auto decoded = decode_with_ffmpeg(path, std::move(*file));
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        audio = std::move(*decoded);
    }
    if (audio->channels >= 2) {
        audio->samples = fold_to_mono(audio->samples, audio->channels);
    }
    return resample_story_audio(audio->samples, audio->sample_rate, target_rate_hz);
}

// The channel count must be at least 1, as it is both the divisor and the step. With two channels,
// 0.2, 0.4, 0.6 gives 0.3 and 0.6.
std::vector<float> fold_to_mono(std::span<const float> interleaved, std::size_t channels) {
    std::vector<float> mono;
    mono.reserve(interleaved.size() / channels + 1);
    for (std::size_t start = 0; start < interleaved.size(); start += channels) {
        const std::size_t count = std::min(channels, interleaved.size() - start);
        float sum = 0.0f;
        for (std::size_t c = 0; c < count; ++c) {
            sum += interleaved[start + c];
        }
        mono.push_back(sum / static_cast<float>(count));
    }
    return mono;
}

std::vector<float> resample_story_audio(std::span<const float> samples,
                                        std::uint32_t source_rate_hz,
                                        std::uint32_t target_rate_hz) {
    const std::size_t length = samples.size();
    if (length == 0 || source_rate_hz == target_rate_hz) {
        return {samples.begin(), samples.end()};
    }
    if (source_rate_hz == 0) {
        return {};  // no duration can be known
    }
    const double exact = static_cast<double>(length) * target_rate_hz / source_rate_hz;
    // Rounding adds at most half an output sample, so the last position still falls inside the
    // input.
    const auto count = static_cast<std::size_t>(std::round(exact));
    std::vector<float> out;
    out.reserve(count);
    const double step = static_cast<double>(source_rate_hz) / target_rate_hz;
    for (std::size_t i = 0; i < count; ++i) {
        // Multiplied out afresh for each sample, so rounding errors do not add up over a long
        // story.
        const double pos = step * static_cast<double>(i);
        const auto k = static_cast<std::size_t>(pos);  // the floor: never negative
        // Past the last sample there is nothing to blend toward, so that sample is held. Four
        // samples taken from 12000 to 24000 Hz give eight; the last one, at position 3.5, repeats
        // the fourth.
        const std::size_t k2 = std::min(k + 1, length - 1);
        const auto f = static_cast<float>(pos - static_cast<double>(k));
        out.push_back((1.0f - f) * samples[k] + f * samples[k2]);
    }
    return out;
}

std::expected<void, std::string> write_story_wav(const std::filesystem::path& path,
                                                 std::span<const float> samples,
                                                 std::uint32_t sample_rate_hz) {
    const auto failure = [](std::string_view what, int error) -> std::expected<void, std::string> {
        return std::unexpected(fmt::format("{}: {}", what, posix::os_error_text(error)));
    };
    // Tells whose error came back. While filling, the callback has already put a prefix on its
    // message; a failure before or after that comes from the file replacement and gets its prefix
    // below.
    enum class Stage { Opening, Filling, Finishing } stage = Stage::Opening;
    auto written = posix::replace_file_with(path, 0644, [&](int fd) {
        stage = Stage::Filling;
        // The WAV header holds its sizes in 32 bits, so the data is capped to leave room for the
        // header; samples beyond the cap are not written.
        constexpr std::uint64_t kMostDataBytes = 0xFFFFFFFFull - audio_toolkit::kWavHeaderBytes;
        const auto data_bytes =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(samples.size() * 2, kMostDataBytes));
        if (!posix::write_all(fd,
                              audio_toolkit::pcm16_mono_wav_header(sample_rate_hz, data_bytes))) {
            return failure("WAV write error", errno);
        }
        std::string chunk;
        constexpr std::size_t kChunkSamples = 32768;
        const std::size_t count = data_bytes / 2;
        for (std::size_t start = 0; start < count; start += kChunkSamples) {
            const std::size_t end = std::min(count, start + kChunkSamples);
            // The last block is usually shorter, and leftover bytes from the block before must not
            // be written.
            chunk.resize((end - start) * 2);
            for (std::size_t i = start; i < end; ++i) {
                // Unsigned, so that the shift brings in no sign bits. The low byte goes first, as
                // WAV requires: -1.0 becomes -32767, stored as 01 80.
                const auto value = static_cast<std::uint16_t>(story_pcm16(samples[i]));
                chunk[(i - start) * 2] = static_cast<char>(value & 0xFF);
                chunk[(i - start) * 2 + 1] = static_cast<char>(value >> 8);
            }
            if (!posix::write_all(fd, chunk)) {
                return failure("WAV sample write error", errno);
            }
        }
        stage = Stage::Finishing;
        return std::expected<void, std::string>{};
    });
    if (!written && stage != Stage::Filling) {
        return std::unexpected(fmt::format(
            "{}: {}", stage == Stage::Opening ? "WAV write error" : "WAV finalize error",
            written.error()));
    }
    return written;
}

std::uint32_t story_samples_to_ms(std::uint64_t samples, std::uint32_t sample_rate_hz) {
    const double ms = std::round(static_cast<double>(samples) / sample_rate_hz * 1000.0);
    // Written as a negated test so that NaN also takes this branch, as zero samples at a zero rate
    // would give; casting NaN or too large a value is undefined. As an ordinary case, 1000 samples
    // at 24000 Hz are 41.67 ms and give 42.
    if (!(ms < 4294967295.0)) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(ms);
}

}  // namespace wim_dax::story_studio
