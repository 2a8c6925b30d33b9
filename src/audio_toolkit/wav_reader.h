#pragma once

// A RIFF WAVE reader: integer PCM of 1 to 32 bits and IEEE float, in plain or extensible format
// headers. It reports the header values and delivers the interleaved samples one by one,
// reading through a small buffer, so a file of any size costs constant memory.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::audio_toolkit {

enum class WavSampleFormat { Int, Float };

// The end of the message that refuses a header without channels, for callers that word it
// themselves.
inline constexpr std::string_view kZeroChannelsReason = "file contains zero channels";

struct WavSpec {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits_per_sample = 0;
    WavSampleFormat format = WavSampleFormat::Int;
};

class ByteSource;

class WavReader {
public:
    static std::expected<WavReader, std::string> open_file(const std::filesystem::path& path);
    // `bytes` must outlive the reader.
    static std::expected<WavReader, std::string> open_bytes(std::span<const std::byte> bytes);

    WavReader(WavReader&&) noexcept;
    WavReader& operator=(WavReader&&) noexcept;
    ~WavReader();

    const WavSpec& spec() const { return spec_; }
    // Samples the data chunk declares (its length over the bytes per sample), all channels.
    std::uint32_t total_samples() const { return total_samples_; }
    // Samples the source can still deliver at most, whatever the header declares.
    std::uint64_t available_samples() const;

    // 8-bit samples, which are stored unsigned, arrive shifted to signed.
    std::expected<std::int32_t, std::string> read_int();
    std::expected<float, std::string> read_float();

    // True when `read_int16` can read the samples: 16-bit integers in 16-bit containers.
    bool holds_int16() const {
        return sample_bytes_ == 2 && shift_ == 0 && spec_.format == WavSampleFormat::Int;
    }
    // Up to out.size() samples of a 16-bit integer file, read in bulk; fewer only where the
    // data ends.
    std::expected<std::size_t, std::string> read_int16(std::span<std::int16_t> out);

    // Moves forward so that the next sample read is `index` (counted over all channels from the
    // start of the data), without reading the samples before it. Fails for an index behind the
    // current one or past the declared samples.
    std::expected<void, std::string> seek_to_sample(std::uint32_t index);

private:
    explicit WavReader(std::unique_ptr<ByteSource> source);

    std::expected<void, std::string> parse_header();
    std::expected<void, std::string> parse_format(std::span<const std::byte> chunk);
    // The next bufferful of the source; false at its end.
    std::expected<bool, std::string> refill();
    std::expected<void, std::string> read_exact(std::span<std::byte> out);
    std::expected<void, std::string> skip(std::uint64_t count);
    // The next sample's bytes as a little-endian number.
    std::expected<std::uint32_t, std::string> next_raw();

    std::unique_ptr<ByteSource> source_;
    std::vector<std::byte> buffer_;
    std::size_t buffer_pos_ = 0;
    std::size_t buffer_len_ = 0;
    WavSpec spec_;
    unsigned sample_bytes_ = 0;
    unsigned shift_ = 0;  // padding bits below the valid bits of an integer sample
    std::uint32_t total_samples_ = 0;
    std::uint32_t samples_read_ = 0;
};

}  // namespace wim_dax::audio_toolkit
