/*
 * Assembles a RIFF/WAVE image in memory from public fields, which a test may set to values that
 * contradict each other. The sample methods append little-endian bytes to the data and return the
 * builder for chaining. bytes() then lays out the chunks without changing the builder, so it can
 * be called again. Nothing is validated: the sample methods do not look at the tag, channels or
 * bits, so the caller has to choose a matching sample width.
 */
#pragma once

// Builds WAV files byte by byte, including broken ones, for the reader's tests.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wim_dax::audio_toolkit::audio_test {

struct WavBuilder {
    std::uint16_t tag = 1;  // 1 integer PCM, 3 float, 0xFFFE extensible
    std::uint16_t channels = 1;
    std::uint32_t rate = 16000;
    std::uint16_t bits = 16;
    std::uint16_t valid_bits = 0;            // extensible only; 0 means `bits`
    std::uint16_t sub_format = 1;            // extensible only
    bool foreign_guid = false;               // extensible only: a sub-format GUID of another family
    std::optional<std::uint32_t> fmt_size;   // default: 16, or 40 when extensible
    // Changes the size field alone, not the bytes written: 400 over 300 bytes of samples makes a
    // truncated file.
    std::optional<std::uint32_t> data_size;  // default: the data's real length
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> chunks_before_data;
    // Moves the data chunk ahead of the format; chunks_before_data then follow both.
    bool data_before_fmt = false;
    std::vector<std::uint8_t> data;

    WavBuilder& pcm16(std::initializer_list<std::int16_t> samples) {
        for (const std::int16_t s : samples) {
            add_le(static_cast<std::uint16_t>(s), 2);
        }
        return *this;
    }
    WavBuilder& pcm_bytes(std::initializer_list<std::uint8_t> bytes) {
        data.insert(data.end(), bytes);
        return *this;
    }
    // Keeps the low `bytes` bytes of each value in two's complement and drops the rest: -0x800000
    // in 3 bytes becomes 00 00 80.
    WavBuilder& pcm(std::initializer_list<std::int64_t> samples, unsigned bytes) {
        for (const std::int64_t s : samples) {
            add_le(static_cast<std::uint64_t>(s), bytes);
        }
        return *this;
    }
    WavBuilder& float32(std::initializer_list<float> samples) {
        for (const float s : samples) {
            std::uint32_t raw = 0;
            // Copies the bit pattern; a cast would convert the value instead. 0.5f is 0x3F000000
            // and goes out as 00 00 00 3F.
            std::memcpy(&raw, &s, 4);
            add_le(raw, 4);
        }
        return *this;
    }

    std::vector<std::byte> bytes() const {
        std::vector<std::uint8_t> body;
        append(body, "WAVE");
        const auto format = fmt_chunk();
        const auto data_chunk = chunk("data", data, data_size);
        if (data_before_fmt) {
            body.insert(body.end(), data_chunk.begin(), data_chunk.end());
        }
        body.insert(body.end(), format.begin(), format.end());
        for (const auto& [id, content] : chunks_before_data) {
            const auto c = chunk(id, content, std::nullopt);
            body.insert(body.end(), c.begin(), c.end());
        }
        if (!data_before_fmt) {
            body.insert(body.end(), data_chunk.begin(), data_chunk.end());
        }
        std::vector<std::uint8_t> file;
        append(file, "RIFF");
        // Counts what follows this field, from "WAVE" on. One 16-bit sample gives 4 + 24 + 10 =
        // 38. The real length is used even when data_size declares another.
        put_le(file, body.size(), 4);
        file.insert(file.end(), body.begin(), body.end());
        std::vector<std::byte> out(file.size());
        std::memcpy(out.data(), file.data(), file.size());
        return out;
    }

private:
    void add_le(std::uint64_t value, unsigned bytes) { put_le(data, value, bytes); }

    // `bytes` must not exceed 8, as shifting a 64-bit value by 64 or more is undefined.
    static void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned bytes) {
        for (unsigned i = 0; i < bytes; ++i) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
    static void append(std::vector<std::uint8_t>& out, const std::string& text) {
        out.insert(out.end(), text.begin(), text.end());
    }

    static std::vector<std::uint8_t> chunk(const std::string& id,
                                           const std::vector<std::uint8_t>& content,
                                           std::optional<std::uint32_t> declared) {
        std::vector<std::uint8_t> out;
        append(out, id);
        put_le(out, declared.value_or(static_cast<std::uint32_t>(content.size())), 4);
        out.insert(out.end(), content.begin(), content.end());
        // RIFF chunks start at even offsets. The pad byte is not part of the declared size: 3
        // bytes of content declare 3 and occupy 4.
        if (content.size() % 2 == 1) {
            out.push_back(0);
        }
        return out;
    }

    std::vector<std::uint8_t> fmt_chunk() const {
        const bool extensible = tag == 0xFFFE;
        std::vector<std::uint8_t> f;
        put_le(f, tag, 2);
        put_le(f, channels, 2);
        put_le(f, rate, 4);
        // Rounds the sample up to whole bytes, so 12 bits take 2 bytes; zero bits or channels give
        // a block of 0.
        const unsigned block = channels * ((bits + 7u) / 8u);
        put_le(f, static_cast<std::uint64_t>(block) * rate, 4);
        put_le(f, block, 2);
        put_le(f, bits, 2);
        if (extensible) {
            // Length of the extension: 2 bytes of valid bits, 4 of channel mask and 16 of
            // sub-format GUID, whose first 2 bytes are sub_format. With the 16 bytes before and
            // this field the chunk has 40.
            put_le(f, 22, 2);
            put_le(f, valid_bits == 0 ? bits : valid_bits, 2);
            put_le(f, 0, 4);  // channel mask
            put_le(f, sub_format, 2);
            for (const std::uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                         0x00, 0x38, 0x9B, 0x71}) {
                f.push_back(b);
            }
            if (foreign_guid) {
                // Spoils the last GUID byte and leaves sub_format intact, so a reader has to
                // compare the whole GUID to notice.
                f.back() ^= 0xFF;
            }
        }
        // Cuts the chunk or pads it with zeros, and the size field follows the result. A size of 8
        // leaves the tag, the channels and the rate.
        f.resize(fmt_size.value_or(static_cast<std::uint32_t>(f.size())), 0);
        return chunk("fmt ", f, std::nullopt);
    }
};

}  // namespace wim_dax::audio_toolkit::audio_test
