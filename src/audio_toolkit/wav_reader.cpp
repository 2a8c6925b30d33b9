/*
 * Reads WAV samples in order from a file or from memory through one buffer. Opening parses the
 * chunks up to the start of the data and leaves the position on the first sample; read_int16,
 * read_int and read_float then move on from there. The source runs ahead of the reader by the
 * unread bytes in the buffer, so reads and skips use those bytes up before they touch the source.
 * samples_read_ counts against the total the header claims, while available_samples counts what
 * the source really holds.
 */
#include "audio_toolkit/wav_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fmt/core.h>

namespace wim_dax::audio_toolkit {

// Where the bytes of a WAV file come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to out.size() bytes; fewer only at the end.
    virtual std::expected<std::size_t, std::string> read(std::span<std::byte> out) = 0;
    // False when fewer than `count` bytes are left.
    virtual bool skip(std::uint64_t count) = 0;
    // Bytes the source has not handed out yet; what waits in the reader's buffer is not included.
    virtual std::uint64_t remaining() const = 0;
};

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// The reader's texts, which reach clients inside the upload's and the tools' messages.
constexpr std::string_view kTooShort = "Failed to read enough bytes.";
constexpr std::string_view kUnsupportedFormat = "The wave format of the file is not supported.";
constexpr std::string_view kTooWide = "The sample has more bits than the destination type.";
constexpr std::size_t kCbSizeOffset = 16;
constexpr std::uint16_t kExtensibleCbSize = 22;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kPlainFormatSize = 16;
// The 16 plain bytes, the 2-byte cbSize field and the 22 bytes it announces.
constexpr std::size_t kExtensibleFormatSize = 40;
// Every standard sub-format GUID ends in these 14 bytes; its first two hold the format tag.
constexpr std::array<unsigned char, 14> kSubFormatSuffix{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t le16(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[at]) |
                                      std::to_integer<unsigned>(b[at + 1]) << 8);
}

std::uint32_t le32(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint32_t>(le16(b, at)) | static_cast<std::uint32_t>(le16(b, at + 2))
                                                         << 16;
}

// Compares four bytes without a length check, so both arguments must hold at least four.
bool has_id(std::span<const std::byte> b, std::string_view id) {
    return std::memcmp(b.data(), id.data(), 4) == 0;
}

std::unexpected<std::string> ill_formed(std::string_view reason) {
    return std::unexpected(fmt::format("Ill-formed WAVE file: {}", reason));
}

std::unexpected<std::string> failure(std::string_view text) {
    return std::unexpected(std::string(text));
}

// Owns the open file and closes it. The bytes left are worked out from the size passed in.
class FileSource : public ByteSource {
public:
    FileSource(std::FILE* file, std::uint64_t size) : file_(file), left_(size) {}

    std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        const std::size_t got = std::fread(out.data(), 1, out.size(), file_.get());
        // A short fread means either the end or an error; only ferror tells them apart.
        if (got < out.size() && std::ferror(file_.get())) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
        // Capped because the file may yield more than the size taken at opening, and the unsigned
        // count would wrap.
        left_ -= std::min<std::uint64_t>(got, left_);
        return got;
    }

    bool skip(std::uint64_t count) override {
        // Checked here because seeking past the end of a file succeeds and would hide that data is
        // missing.
        if (count > left_) {
            return false;
        }
        if (fseeko(file_.get(), static_cast<off_t>(count), SEEK_CUR) != 0) {
            return false;
        }
        left_ -= count;
        return true;
    }

    std::uint64_t remaining() const override { return left_; }

private:
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Close> file_;
    std::uint64_t left_;
};

// Only views the bytes, so the caller of open_bytes must keep them alive for as long as the reader
// is used.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes) {}

    std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        const std::size_t n = std::min(out.size(), bytes_.size());
        std::copy_n(bytes_.begin(), n, out.begin());
        bytes_ = bytes_.subspan(n);
        return n;
    }

    bool skip(std::uint64_t count) override {
        if (count > bytes_.size()) {
            return false;
        }
        bytes_ = bytes_.subspan(static_cast<std::size_t>(count));
        return true;
    }

    std::uint64_t remaining() const override { return bytes_.size(); }

private:
    std::span<const std::byte> bytes_;
};

}  // namespace

std::expected<WavReader, std::string> WavReader::open_file(const std::filesystem::path& path) {
    std::error_code error;
    // Opening a directory for reading can succeed and fail only at the first read, so it is turned
    // away beforehand.
    if (std::filesystem::is_directory(path, error)) {
        return std::unexpected(std::string("it is a directory"));
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    const auto size = std::filesystem::file_size(path, error);
    // The source owns the file from here on, so a failed parse closes it too. An unreadable size
    // counts as 0.
    WavReader reader(std::make_unique<FileSource>(file, error ? 0 : size));
    if (auto parsed = reader.parse_header(); !parsed) {
        return std::unexpected(parsed.error());
    }
    return reader;
}

std::expected<WavReader, std::string> WavReader::open_bytes(std::span<const std::byte> bytes) {
    WavReader reader(std::make_unique<MemorySource>(bytes));
    if (auto parsed = reader.parse_header(); !parsed) {
        return std::unexpected(parsed.error());
    }
    return reader;
}

WavReader::WavReader(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), buffer_(kBufferSize) {}
// These are defaulted in this file because destroying the source needs the complete ByteSource.
WavReader::WavReader(WavReader&&) noexcept = default;
WavReader& WavReader::operator=(WavReader&&) noexcept = default;
WavReader::~WavReader() = default;

// Counts whole samples to the end of the source, whatever length the header claims; chunks behind
// the data are counted as well. With 1000 bytes in the source, 24 in the buffer and 2 per sample,
// the result is 512.
std::uint64_t WavReader::available_samples() const {
    if (sample_bytes_ == 0) {
        return 0;
    }
    return (source_->remaining() + (buffer_len_ - buffer_pos_)) / sample_bytes_;
}

std::expected<void, std::string> WavReader::parse_header() {
    std::array<std::byte, 12> riff{};
    // The tag is read alone, so a tiny file that is not RIFF is reported as such and not as too
    // short.
    if (!read_exact(std::span(riff).first(4))) {
        return failure(kTooShort);
    }
    if (!has_id(riff, "RIFF")) {
        return ill_formed("no RIFF tag found");
    }
    if (!read_exact(std::span(riff).subspan(4))) {
        return failure(kTooShort);
    }
    // Bytes 4 to 7 hold the RIFF size, which is read but not used.
    if (!has_id(std::span(riff).subspan(8), "WAVE")) {
        return ill_formed("no WAVE tag found");
    }
    bool have_format = false;
    std::array<std::byte, 8> header{};
    while (read_exact(header)) {
        const std::uint32_t size = le32(header, 4);
        if (has_id(header, "data")) {
            // Without the format the sample size is unknown, so the fmt chunk must come before the
            // data.
            if (!have_format) {
                return ill_formed("missing fmt chunk");
            }
            // A trailing part of a sample is dropped: 7 bytes of 2-byte samples make 3. A header
            // that claims 0 bytes gives 0 here, even if samples follow.
            total_samples_ = sample_bytes_ == 0 ? 0 : size / sample_bytes_;
            return {};
        }
        // Chunks are padded to an even length, so 7 takes up 8 bytes. The sum is 64-bit because
        // the largest odd 32-bit size would wrap to 0.
        const std::uint64_t padded = std::uint64_t{size} + (size & 1u);
        if (has_id(header, "fmt ")) {
            std::array<std::byte, kExtensibleFormatSize> format{};
            // Keeps at most the 40 bytes parse_format looks at and skips the rest with the
            // padding: a size of 41 keeps 40 and skips 2.
            const std::size_t kept = std::min<std::size_t>(size, format.size());
            if (auto read = read_exact(std::span(format).first(kept)); !read) {
                return read;
            }
            if (auto parsed = parse_format(std::span(format).first(kept)); !parsed) {
                return parsed;
            }
            have_format = true;
            if (auto skipped = skip(padded - kept); !skipped) {
                return skipped;
            }
            continue;
        }
        if (!skip(padded)) {
            return failure(kTooShort);
        }
    }
    return failure(kTooShort);
}

// Checks the fields before any of them reaches spec_, so a rejected format leaves the reader's
// settings untouched. Offsets count from the start of the chunk: tag at 0, channels at 2, rate at
// 4, container bits at 14.
std::expected<void, std::string> WavReader::parse_format(std::span<const std::byte> chunk) {
    if (chunk.size() < kPlainFormatSize) {
        return ill_formed("invalid fmt chunk size");
    }
    std::uint16_t tag = le16(chunk, 0);
    const std::uint16_t container_bits = le16(chunk, 14);
    std::uint16_t valid_bits = container_bits;
    if (le16(chunk, 2) == 0) {
        return ill_formed(kZeroChannelsReason);
    }
    if (tag != kFormatPcm && tag != kFormatFloat && tag != kFormatExtensible) {
        return failure(kUnsupportedFormat);
    }
    if (container_bits == 0) {
        return ill_formed("bits per sample is 0");
    }
    if (container_bits % 8 != 0) {
        return ill_formed("bits per sample is not a multiple of 8");
    }
    if (tag == kFormatFloat && container_bits != 32) {
        return ill_formed("bits per sample is not 32");
    }
    if (tag == kFormatExtensible) {
        // The fields from offset 16 on may be read only after this check, as a plain chunk can end
        // there.
        if (chunk.size() < kExtensibleFormatSize) {
            return ill_formed("unexpected fmt chunk size");
        }
        if (le16(chunk, kCbSizeOffset) < kExtensibleCbSize) {
            return ill_formed("unexpected WAVEFORMATEXTENSIBLE size");
        }
        // A valid width of 0 leaves the container's width in force.
        valid_bits = le16(chunk, 18) == 0 ? container_bits : le16(chunk, 18);
        const auto suffix = chunk.subspan(26, kSubFormatSuffix.size());
        // The real format tag replaces the extensible marker, so the code below sees only PCM or
        // float.
        tag = le16(chunk, 24);
        if (std::memcmp(suffix.data(), kSubFormatSuffix.data(), kSubFormatSuffix.size()) != 0 ||
            (tag != kFormatPcm && tag != kFormatFloat)) {
            return failure(kUnsupportedFormat);
        }
    }
    if (valid_bits > container_bits) {
        return ill_formed("sample bits exceeds size of sample");
    }
    spec_ = {.channels = le16(chunk, 2),
             .sample_rate = le32(chunk, 4),
             .bits_per_sample = valid_bits,
             .format = tag == kFormatFloat ? WavSampleFormat::Float : WavSampleFormat::Int};
    sample_bytes_ = (container_bits + 7u) / 8u;
    // Unused low bits of the container: 24 valid bits in 32 give a shift of 8, which read_int
    // applies.
    shift_ = sample_bytes_ * 8u - valid_bits;
    return {};
}

// Overwrites the buffer from its start, so it may be called only once everything in it has been
// consumed. False means the source has ended.
std::expected<bool, std::string> WavReader::refill() {
    auto got = source_->read(buffer_);
    if (!got) {
        return std::unexpected(got.error());
    }
    buffer_pos_ = 0;
    buffer_len_ = *got;
    return buffer_len_ != 0;
}

// Fills `out` across as many refills as it takes. On failure the bytes read so far are gone from
// the stream.
std::expected<void, std::string> WavReader::read_exact(std::span<std::byte> out) {
    while (!out.empty()) {
        if (buffer_pos_ == buffer_len_) {
            auto more = refill();
            if (!more) {
                return std::unexpected(more.error());
            }
            if (!*more) {
                return failure(kTooShort);
            }
        }
        const std::size_t n = std::min(out.size(), buffer_len_ - buffer_pos_);
        std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(buffer_pos_), n, out.begin());
        buffer_pos_ += n;
        out = out.subspan(n);
    }
    return {};
}

// Takes what it can from the buffer and leaves the rest to the source: skipping 100 bytes with 30
// buffered moves the source by 70. The source is moved only when the buffer is used up, which
// keeps the two positions in step.
std::expected<void, std::string> WavReader::skip(std::uint64_t count) {
    const std::size_t buffered = std::min<std::uint64_t>(count, buffer_len_ - buffer_pos_);
    buffer_pos_ += buffered;
    if (!source_->skip(count - buffered)) {
        return failure(kTooShort);
    }
    return {};
}

// Bulk path for plain 16-bit samples that decodes straight from the buffer. It returns fewer than
// asked for at the header's total or when the data ends between two samples; data that ends inside
// a sample is an error.
std::expected<std::size_t, std::string> WavReader::read_int16(std::span<std::int16_t> out) {
    if (sample_bytes_ != 2 || shift_ != 0 || spec_.format != WavSampleFormat::Int) {
        return std::unexpected(std::string("the samples are not 16-bit integers"));
    }
    const std::size_t wanted = std::min<std::size_t>(out.size(), total_samples_ - samples_read_);
    std::size_t done = 0;
    while (done < wanted) {
        if (buffer_pos_ == buffer_len_) {
            auto more = refill();
            if (!more) {
                return std::unexpected(more.error());
            }
            if (!*more) {
                break;
            }
        }
        // With 5 bytes left this takes 2 samples; the odd byte then gives 0 and goes the
        // single-sample way.
        const std::size_t whole = std::min((buffer_len_ - buffer_pos_) / 2, wanted - done);
        if (whole == 0) {
            // One sample straddles the end of the buffer.
            auto sample = read_int();
            if (!sample) {
                return std::unexpected(sample.error());
            }
            // next_raw has already counted this sample, so samples_read_ is not raised here. The
            // cast loses nothing, as the samples are known to be 16 bits wide.
            out[done++] = static_cast<std::int16_t>(*sample);
            continue;
        }
        for (std::size_t i = 0; i < whole; ++i) {
            out[done + i] = static_cast<std::int16_t>(le16(buffer_, buffer_pos_ + 2 * i));
        }
        buffer_pos_ += 2 * whole;
        samples_read_ += static_cast<std::uint32_t>(whole);
        done += whole;
    }
    return done;
}

// Moves forward only, as a source cannot go back. The total itself is a valid target and leaves
// nothing to read.
std::expected<void, std::string> WavReader::seek_to_sample(std::uint32_t index) {
    if (index < samples_read_ || index > total_samples_) {
        return std::unexpected(fmt::format("sample {} cannot be reached from sample {} of {}",
                                           index, samples_read_, total_samples_));
    }
    // Multiplied in 64 bits, since a 32-bit byte count could overflow. Going from sample 100 to
    // 250 at 2 bytes each skips 300 bytes.
    if (auto skipped = skip(std::uint64_t{index - samples_read_} * sample_bytes_); !skipped) {
        return std::unexpected(skipped.error());
    }
    samples_read_ = index;
    return {};
}

// Returns the container's bytes as an unsigned number without sign extension. The local array
// holds 4 bytes, so callers must rule out wider samples first, as read_int and read_float do.
std::expected<std::uint32_t, std::string> WavReader::next_raw() {
    if (samples_read_ == total_samples_) {
        return std::unexpected(std::string("every sample has been read"));
    }
    std::array<std::byte, 4> bytes{};
    const std::byte* from = bytes.data();
    if (buffer_len_ - buffer_pos_ >= sample_bytes_) {
        // Most samples lie whole in the buffer: read them in place.
        from = buffer_.data() + buffer_pos_;
        buffer_pos_ += sample_bytes_;
    } else if (auto read = read_exact(std::span(bytes).first(sample_bytes_)); !read) {
        return std::unexpected(read.error());
    }
    ++samples_read_;
    std::uint32_t raw = 0;
    for (std::size_t i = 0; i < sample_bytes_; ++i) {
        // The lowest byte comes first: 0x34, 0x12 gives 0x1234.
        raw |= std::to_integer<std::uint32_t>(from[i]) << (8 * i);
    }
    return raw;
}

// Does not look at the sample format, so callers must check spec_ before they choose between this
// and read_float.
std::expected<std::int32_t, std::string> WavReader::read_int() {
    if (sample_bytes_ > 4) {
        return failure(kTooWide);
    }
    const auto raw = next_raw();
    if (!raw) {
        return std::unexpected(raw.error());
    }
    const unsigned width = sample_bytes_ * 8;
    std::int64_t value = 0;
    if (width == 8) {
        // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -128 and 255 becomes 127.
        value = static_cast<std::int64_t>(*raw) - 128;
    } else {
        const std::uint64_t sign = std::uint64_t{1} << (width - 1);
        // Extends the sign from the container's width. For 16 bits, 0xFFFE ^ 0x8000 = 0x7FFE, and
        // minus 0x8000 that is -2.
        value = static_cast<std::int64_t>(*raw ^ sign) - static_cast<std::int64_t>(sign);
    }
    // The valid bits sit at the top of the container, and the shift keeps the sign: 24 bits in 32
    // turn 0xFFFFFE00, which is -512, into -2.
    return static_cast<std::int32_t>(value >> shift_);
}

std::expected<float, std::string> WavReader::read_float() {
    if (sample_bytes_ != 4) {
        return failure(kTooWide);
    }
    const auto raw = next_raw();
    if (!raw) {
        return std::unexpected(raw.error());
    }
    float value = 0.0f;
    // Reinterprets the four bytes as a float; a numeric cast would convert the value instead.
    // Nothing is scaled or clamped.
    std::memcpy(&value, &*raw, sizeof value);
    return value;
}

}  // namespace wim_dax::audio_toolkit
