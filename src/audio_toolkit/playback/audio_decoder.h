#pragma once

// A file decoded while it plays: the container and codec are found from the content alone (no
// file-name hint), the file is read through an 8192-byte buffer, and the audio comes out as
// interleaved floats at the channel count and rate of the stream it feeds.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace wim_dax::audio_toolkit::playback {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// Something a playback queue plays.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Fills the front of `out` with interleaved samples and returns how many; fewer than asked
    // only at the end.
    virtual std::size_t read(std::span<float> out) = 0;
};

class AudioDecoder : public AudioSource {
public:
    // Fails with the decoder's text when the content is not recognised or cannot be decoded.
    static std::expected<std::unique_ptr<AudioDecoder>, std::string> open(
        File file, std::uint16_t channels, std::uint32_t sample_rate);
    // As `open`, keeping the stream's own channel layout and rate: only the sample format is
    // converted (to float).
    static std::expected<std::unique_ptr<AudioDecoder>, std::string> open_native(File file);
    ~AudioDecoder() override;

    // The layout and rate of what `read` delivers.
    std::uint16_t channels() const;
    std::uint32_t sample_rate() const;

    std::size_t read(std::span<float> out) override;

private:
    struct Codec;
    explicit AudioDecoder(std::unique_ptr<Codec> codec);
    static std::expected<std::unique_ptr<AudioDecoder>, std::string> start(
        std::unique_ptr<Codec> codec);

    std::unique_ptr<Codec> codec_;
};

}  // namespace wim_dax::audio_toolkit::playback
