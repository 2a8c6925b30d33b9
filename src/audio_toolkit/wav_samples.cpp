/*
 * Turns a WAV file or WAV bytes in memory into mono floats. Both sample-reading entry points open
 * a WavReader and hand it to read_samples, which judges the header before fold_samples pulls the
 * first sample. That order matters, because folding divides by the channel count and scales by the
 * bit width. Samples then pass through a MonoFolder that averages each frame, in blocks for 16-bit
 * integers and singly for other formats. A failure at any stage comes back as text, without the
 * samples folded so far.
 */
#include "audio_toolkit/wav_samples.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

namespace wim_dax::audio_toolkit {
namespace {

// Sums each frame's channels and appends their mean, within the frame limit.
class MonoFolder {
public:
    // Keeps only a view of the label, so the caller's text must outlive the folder.
    MonoFolder(std::uint16_t channels, std::string_view label, std::size_t reserve)
        : channels_(channels), label_(label) {
        out_.reserve(reserve);
    }

    // False once the frame limit is reached: `limit_message` then tells it.
    bool add(float value) {
        // Sum and count persist between calls, so samples may arrive in pieces that end inside a
        // frame.
        sum_ += value;
        if (++count_ == channels_) {
            return flush();
        }
        return true;
    }

    // Also closes a partial last frame, divided by the samples it holds.
    bool flush() {
        // No pending samples means the last frame came out whole. Returning here avoids dividing
        // by zero and lets a source of exactly kMaxWavFrames frames finish without a refusal.
        if (count_ == 0) {
            return true;
        }
        // Tested only when another frame is about to be stored. A stereo source of 240,000,001
        // samples passes the header check as 120,000,000 whole frames, then is refused here for
        // the one sample left over.
        if (out_.size() == kMaxWavFrames) {
            return false;
        }
        // The mean is clamped, not the single samples: 1.5 and -0.5 give 0.5, where clamping first
        // would give 0.25. Dividing by count_ instead of channels_ keeps a partial frame at its
        // proper level.
        out_.push_back(std::clamp(sum_ / static_cast<float>(count_), -1.0f, 1.0f));
        sum_ = 0.0f;
        count_ = 0;
        return true;
    }

    std::unexpected<std::string> limit_message() const {
        return std::unexpected(frame_limit_refusal(label_));
    }

    // Moves the frames out, so this is the last call on a folder, made after flush.
    std::vector<float> take() { return std::move(out_); }

private:
    std::uint16_t channels_;
    std::string_view label_;
    std::vector<float> out_;
    float sum_ = 0.0f;
    std::uint16_t count_ = 0;
};

// The common 16-bit file read in blocks rather than sample by sample.
std::expected<void, std::string> fold_int16_samples(WavReader& reader, MonoFolder& folder) {
    std::vector<std::int16_t> block(16 * 1024);
    // Counts samples, not frames, so a block can end mid-frame: with 3 channels, 16384 samples are
    // 5461 frames and one sample over, which the folder holds until the next block.
    for (std::uint32_t left = reader.total_samples(); left > 0;) {
        const auto got =
            reader.read_int16(std::span(block).first(std::min<std::size_t>(left, block.size())));
        if (!got) {
            return std::unexpected(fmt::format("Failed reading WAV int samples: {}", got.error()));
        }
        // Data that ends before the declared count is an error. Without this check `left` would
        // stop shrinking and the loop would never end.
        if (*got == 0) {
            return std::unexpected(
                std::string("Failed reading WAV int samples: Failed to read enough bytes."));
        }
        for (std::size_t i = 0; i < *got; ++i) {
            // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1, the same
            // scale the general path derives for 16 bits.
            if (!folder.add(static_cast<float>(block[i]) / 32768.0f)) {
                return folder.limit_message();
            }
        }
        left -= static_cast<std::uint32_t>(*got);
    }
    return {};
}

std::expected<std::vector<float>, std::string> fold_samples(WavReader& reader,
                                                            std::string_view label) {
    const WavSpec& spec = reader.spec();
    const bool is_float = spec.format == WavSampleFormat::Float;
    // Half the integer range: 128 for 8 bits, 8388608 for 24 bits. The header check has limited
    // integer widths to 1 to 32, so the exponent stays within 0 to 31. Float samples don't use it.
    const float scale = std::ldexp(1.0f, spec.bits_per_sample - 1);
    // Reserve only what the source can really hold, never what a header merely claims.
    const std::uint64_t present =
        std::min<std::uint64_t>(reader.total_samples(), reader.available_samples());
    // The extra one leaves room for a partial last frame: 5 stereo samples make 2 whole frames
    // plus 1.
    const auto expected_frames =
        std::min<std::uint64_t>(present / spec.channels + 1, kMaxWavFrames);
    MonoFolder folder(spec.channels, label, static_cast<std::size_t>(expected_frames));
    if (reader.holds_int16()) {
        if (auto folded = fold_int16_samples(reader, folder); !folded) {
            return std::unexpected(folded.error());
        }
        if (!folder.flush()) {
            return folder.limit_message();
        }
        return folder.take();
    }

    for (std::uint32_t i = 0; i < reader.total_samples(); ++i) {
        float value = 0.0f;
        if (is_float) {
            auto sample = reader.read_float();
            if (!sample) {
                return std::unexpected(
                    fmt::format("Failed reading WAV float samples: {}", sample.error()));
            }
            // Checked before folding, since a NaN would pass through the clamp and an infinity
            // would be clamped to an ordinary full-scale value.
            if (!std::isfinite(*sample)) {
                return std::unexpected(non_finite_sample_refusal(label));
            }
            value = *sample;
        } else {
            auto sample = reader.read_int();
            if (!sample) {
                return std::unexpected(
                    fmt::format("Failed reading WAV int samples: {}", sample.error()));
            }
            value = static_cast<float>(*sample) / scale;
        }
        if (!folder.add(value)) {
            return folder.limit_message();
        }
    }
    if (!folder.flush()) {
        return folder.limit_message();
    }
    return folder.take();
}

std::optional<std::string> header_refusal(const WavReader& reader, std::string_view label) {
    const WavSpec& spec = reader.spec();
    // Zero channels must not reach the division; validate_wav_header reports them before it looks
    // at the frame count. The division rounds down, so a partial last frame isn't counted here.
    const std::uint64_t frames = spec.channels == 0 ? 0 : reader.total_samples() / spec.channels;
    return validate_wav_header(spec, frames, label);
}

std::expected<WavSamples, std::string> read_samples(WavReader& reader, std::string_view label) {
    const WavSpec& spec = reader.spec();
    // Must precede fold_samples, which relies on a nonzero channel count and a checked bit width.
    if (auto message = header_refusal(reader, label)) {
        return std::unexpected(std::move(*message));
    }
    auto samples = fold_samples(reader, label);
    if (!samples) {
        return std::unexpected(samples.error());
    }
    return WavSamples{std::move(*samples), spec.sample_rate};
}

}  // namespace

// Reports only the first failing check, in the order channels, rate, sample width, length. The
// limits themselves are accepted, so 4,000 Hz and 384,000 Hz both pass.
std::optional<std::string> validate_wav_header(const WavSpec& spec, std::uint64_t frames,
                                               std::string_view label) {
    if (spec.channels == 0) {
        return fmt::format("{} has no channels", label);
    }
    if (spec.channels > kMaxWavChannels) {
        return fmt::format("{} has {} channels; the supported maximum is {}", label, spec.channels,
                           kMaxWavChannels);
    }
    // Also below the minimum, but tested first so that a zero rate gets its own wording.
    if (spec.sample_rate == 0) {
        return fmt::format("{} has no sample rate", label);
    }
    if (spec.sample_rate < kMinWavSampleRate) {
        return fmt::format("{} sample rate {} Hz is below the supported minimum of {} Hz", label,
                           spec.sample_rate, kMinWavSampleRate);
    }
    if (spec.sample_rate > kMaxWavSampleRate) {
        return fmt::format("{} sample rate {} Hz is above the supported maximum of {} Hz", label,
                           spec.sample_rate, kMaxWavSampleRate);
    }
    if (spec.format == WavSampleFormat::Int &&
        (spec.bits_per_sample < 1 || spec.bits_per_sample > 32)) {
        return fmt::format("{} integer sample width must be between 1 and 32 bits", label);
    }
    if (spec.format == WavSampleFormat::Float && spec.bits_per_sample != 32) {
        return fmt::format("{} uses {}-bit float samples; only 32-bit float WAV is supported",
                           label, spec.bits_per_sample);
    }
    return declared_frames_refusal(frames, label);
}

std::optional<std::string> declared_frames_refusal(std::uint64_t frames, std::string_view label) {
    if (frames > kMaxWavFrames) {
        return fmt::format("{} declares {} frames; the supported maximum is {}", label, frames,
                           kMaxWavFrames);
    }
    return std::nullopt;
}

std::string frame_limit_refusal(std::string_view label) {
    return fmt::format("{} exceeds the supported maximum of {} mono frames", label, kMaxWavFrames);
}

std::string non_finite_sample_refusal(std::string_view label) {
    return fmt::format("{} holds samples that are not finite numbers", label);
}

namespace {

// Opens through read_path() but words the failure with path(), which can differ.
std::expected<WavReader, std::string> open_wav_file(const file_access::FileSource& source) {
    auto reader = WavReader::open_file(source.read_path());
    if (!reader) {
        return std::unexpected(
            fmt::format("Failed to open WAV file '{}': {}", source.path(), reader.error()));
    }
    return reader;
}

std::string wav_file_label(const file_access::FileSource& source) {
    return fmt::format("WAV file '{}'", source.path());
}

}  // namespace

std::expected<WavSamples, std::string> read_wav_file_samples(
    const file_access::FileSource& source) {
    auto reader = open_wav_file(source);
    if (!reader) {
        return std::unexpected(std::move(reader.error()));
    }
    // The temporary label string lives until read_samples returns, which covers every view taken
    // of it.
    return read_samples(*reader, wav_file_label(source));
}

std::optional<std::string> wav_file_header_refusal(const file_access::FileSource& source) {
    auto reader = open_wav_file(source);
    if (!reader) {
        // A file that can't be opened or parsed is a refusal too, with the same text
        // read_wav_file_samples would give.
        return std::move(reader.error());
    }
    return header_refusal(*reader, wav_file_label(source));
}

std::expected<WavSamples, std::string> read_wav_bytes_samples(std::span<const std::byte> bytes) {
    auto reader = WavReader::open_bytes(bytes);
    if (!reader) {
        return std::unexpected(fmt::format("WavReader: {}", reader.error()));
    }
    return read_samples(*reader, "WAV data");
}

}  // namespace wim_dax::audio_toolkit
