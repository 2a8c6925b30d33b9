/*
 * Converts between the engine's rendered chunk files and the Reader's mono audio at its fixed
 * sample rate. Reading decodes a file to floats, mixes the channels and then resamples; writing
 * turns floats into 16-bit samples for the WAV stream. The chunk holder hands out decoded files
 * one at a time and deletes each after use, and its destructor deletes those never taken.
 */
#include "tts/reader_audio/rendered_audio.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fmt/core.h>

#include "audio_toolkit/playback/audio_decoder.h"
#include "platform/posix/system_error.h"

namespace wim_dax::tts::reader_audio {
namespace {

constexpr std::size_t kConvertBlock = 4096;
// Counted per channel: the decode buffer holds this many floats times the channel count, so 8,192
// for stereo.
constexpr std::size_t kDecodeFrames = 4096;

// NaN is handled first because clamping lets it through and casting it to an integer is undefined.
// Otherwise 1.0 gives 32767, 0.5 gives 16383 as the cast drops the fraction, and -1.5 is held to
// -32768.
std::int16_t reader_pcm16(float sample) {
    if (std::isnan(sample)) {
        return 0;
    }
    return static_cast<std::int16_t>(
        std::clamp(static_cast<double>(sample) * 32767.0, -32768.0, 32767.0));
}

}  // namespace

std::vector<float> mix_reader_audio_to_mono(std::span<const float> samples, std::size_t channels) {
    channels = std::max<std::size_t>(channels, 1);
    if (channels == 1) {
        return {samples.begin(), samples.end()};
    }
    // Rounded up so that an incomplete last frame is kept. Five stereo samples 1, 0, 0.5, 0.5, 0.8
    // give three mono ones, 0.5, 0.5 and 0.8; the last is averaged over the one sample it has.
    std::vector<float> mono((samples.size() + channels - 1) / channels);
    const float* in = samples.data();
    for (std::size_t frame = 0; frame < mono.size(); ++frame) {
        const std::size_t start = frame * channels;
        const std::size_t count = std::min(channels, samples.size() - start);
        float sum = 0.0f;
        for (std::size_t c = 0; c < count; ++c) {
            sum += in[start + c];
        }
        mono[frame] = sum / static_cast<float>(count);
    }
    return mono;
}

// Linear interpolation between the two nearest input samples. Two samples at 12 kHz become four at
// 24 kHz, read at positions 0, 0.5, 1 and 1.5. Both indexes stop at the last sample, so the
// position 1.5 repeats it instead of reading past the end.
std::vector<float> resample_reader_audio(std::span<const float> samples, std::uint32_t rate) {
    if (rate == kReaderSampleRate || samples.empty()) {
        return {samples.begin(), samples.end()};
    }
    const std::size_t n = samples.size();
    const auto length = static_cast<std::size_t>(
        std::round(static_cast<double>(n) * kReaderSampleRate / static_cast<double>(rate)));
    std::vector<float> out(length);
    const double step = static_cast<double>(rate) / kReaderSampleRate;
    const float* in = samples.data();
    for (std::size_t k = 0; k < length; ++k) {
        const double position = static_cast<double>(k) * step;
        const auto i = std::min(static_cast<std::size_t>(position), n - 1);
        const std::size_t j = std::min(i + 1, n - 1);
        const double f = position - static_cast<double>(i);
        out[k] = static_cast<float>((1.0 - f) * in[i] + f * in[j]);
    }
    return out;
}

std::expected<std::vector<float>, std::string> decode_rendered_reader_audio(
    const std::filesystem::path& path) {
    audio_toolkit::playback::File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::unexpected(fmt::format("Failed to open rendered Reader audio '{}': {}",
                                           path.string(), posix::os_error_text(errno)));
    }
    auto decoder = audio_toolkit::playback::AudioDecoder::open_native(std::move(file));
    if (!decoder) {
        return std::unexpected(fmt::format("Failed to decode rendered Reader audio '{}': {}",
                                           path.string(), decoder.error()));
    }
    // Mixed block by block: a minute of stereo speech is never held interleaved. Every block
    // but the last holds whole frames, so the mix is the same as over the whole.
    const std::size_t channels = std::max<std::size_t>((*decoder)->channels(), 1);
    std::vector<float> block(channels * kDecodeFrames);
    std::vector<float> mono;
    for (;;) {
        const std::size_t got = (*decoder)->read(block);
        const auto mixed = mix_reader_audio_to_mono(std::span(block).first(got), channels);
        mono.insert(mono.end(), mixed.begin(), mixed.end());
        // A block that is not full marks the end of the audio. It is mixed before this test, so
        // its samples are kept; an empty one adds nothing.
        if (got < block.size()) {
            break;
        }
    }
    // Resampled once over the whole mix: done block by block, the read position would start anew
    // and interpolation would break at each block edge.
    return resample_reader_audio(mono, (*decoder)->sample_rate());
}

// Converts through a fixed buffer, so long audio needs no second full-size copy. No samples means
// nothing is written and success. After a failure, the blocks already appended remain in the
// stream.
std::expected<void, std::string> write_reader_wav_samples(audio_toolkit::Pcm16WavStream& writer,
                                                          std::span<const float> samples) {
    std::array<std::int16_t, kConvertBlock> block{};
    while (!samples.empty()) {
        const std::size_t count = std::min(samples.size(), block.size());
        std::ranges::transform(samples.first(count), block.begin(), reader_pcm16);
        if (auto written = writer.append(std::span(block).first(count)); !written) {
            return std::unexpected("WAV sample write error: " + written.error());
        }
        samples = samples.subspan(count);
    }
    return {};
}

RenderedChunks::~RenderedChunks() {
    // `next_` is the first file not yet handed out, so only those are deleted here. The error_code
    // overload keeps a failed removal from throwing out of the destructor.
    for (; next_ < files_.size(); ++next_) {
        std::error_code ignored;
        std::filesystem::remove(files_[next_], ignored);
    }
}

// The caller must make sure a file is left, as the index is not checked. It moves on before
// decoding, and the file is deleted whether or not that works, so a chunk that fails can't be
// taken again.
std::expected<std::vector<float>, std::string> RenderedChunks::take_next() {
    const auto& file = files_[next_++];
    auto samples = decode_rendered_reader_audio(file);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return samples;
}

}  // namespace wim_dax::tts::reader_audio
