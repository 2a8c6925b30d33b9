#pragma once

// Rendered speech made Reader audio: any decodable file as mono 24 kHz floats, and floats
// appended to a 16-bit WAV file.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "audio_toolkit/pcm16_wav_stream.h"

namespace wim_dax::tts::reader_audio {

inline constexpr std::uint32_t kReaderSampleRate = 24'000;

// Interleaved samples of `channels` channels averaged per frame; a short last frame is averaged
// over its own length.
std::vector<float> mix_reader_audio_to_mono(std::span<const float> samples, std::size_t channels);

// Linear interpolation to 24 kHz: round(n * 24000 / rate) samples, half away from zero.
std::vector<float> resample_reader_audio(std::span<const float> samples, std::uint32_t rate);

std::expected<std::vector<float>, std::string> decode_rendered_reader_audio(
    const std::filesystem::path& path);

// Each sample times 32767, held to the 16-bit range and cut toward zero (NaN is 0); "WAV sample
// write error: {}" on failure.
std::expected<void, std::string> write_reader_wav_samples(audio_toolkit::Pcm16WavStream& writer,
                                                          std::span<const float> samples);

// The chunk files of one render: each is deleted as soon as it has been read, and those not
// yet read are deleted when this is dropped, so no rendering of the user's text is left behind.
class RenderedChunks {
public:
    explicit RenderedChunks(std::vector<std::filesystem::path> files) : files_(std::move(files)) {}
    RenderedChunks(const RenderedChunks&) = delete;
    RenderedChunks& operator=(const RenderedChunks&) = delete;
    ~RenderedChunks();

    bool done() const { return next_ == files_.size(); }
    // The next chunk as mono 24 kHz samples; the file is gone afterwards.
    std::expected<std::vector<float>, std::string> take_next();

private:
    std::vector<std::filesystem::path> files_;
    std::size_t next_ = 0;
};

}  // namespace wim_dax::tts::reader_audio
