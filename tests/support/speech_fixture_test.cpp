/*
 * Checks the speech fixtures by running the real tools and looking at what they wrote: the WAV
 * header fields, the reuse of a cached file, and the level of the samples before and during
 * speech.
 */
#include "support/speech_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ranges>
#include <string>

#include <gtest/gtest.h>

namespace wim_dax::test {
namespace {

struct WavFormat {
    std::uint16_t format_code = 0;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits = 0;
};

// Reads the canonical fmt chunk that sox writes right after the RIFF header.
WavFormat read_format(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // 36 bytes reach just past the bit depth at offset 34. A shorter file leaves zeros at the end,
    // so the expectations fail but no index leaves the string.
    std::string header(36, '\0');
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    // WAV numbers are little-endian: the bytes 0x44 0xAC give 0xAC44, which is 44100.
    auto u16 = [&](size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(header[at]) |
                                          static_cast<unsigned char>(header[at + 1]) << 8);
    };
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(header.substr(8, 8), "WAVEfmt ");
    return {u16(20), u16(22), static_cast<std::uint32_t>(u16(24) | u16(26) << 16), u16(34)};
}

TEST(SpeechFixture, WritesTheRequestedWavFormat) {
    // Format code 1 is integer PCM, signed or unsigned, and 3 is IEEE float. Options left out keep
    // their defaults, so the first case is 16 kHz 16-bit mono.
    const struct {
        SpeechOptions options;
        std::uint16_t format_code;
    } cases[] = {
        {{}, 1},
        {{.sample_rate = 44100, .channels = 2}, 1},
        {{.sample_rate = 48000, .bits = 32, .encoding = "floating-point"}, 3},
        {{.sample_rate = 8000, .bits = 8, .encoding = "unsigned-integer"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.sample_rate);
        const auto path = speech_file("testing one two three", c.options);
        const WavFormat format = read_format(path);
        EXPECT_EQ(format.format_code, c.format_code);
        EXPECT_EQ(format.channels, c.options.channels);
        EXPECT_EQ(format.sample_rate, static_cast<std::uint32_t>(c.options.sample_rate));
        EXPECT_EQ(format.bits, c.options.bits);
        // At 8000 Hz, 8 bits and mono, the smallest case, 8000 bytes are about one second of
        // sound, so a file with little but a header fails.
        EXPECT_GT(std::filesystem::file_size(path), 8000u);
    }
}

TEST(SpeechFixture, IsMadeOncePerTextAndOptions) {
    const auto first = speech_file("cache me");
    // An unchanged write time shows that the second call did not write the file again; an equal
    // path alone would not.
    const auto written = std::filesystem::last_write_time(first);
    EXPECT_EQ(speech_file("cache me"), first);
    EXPECT_EQ(std::filesystem::last_write_time(first), written);
    EXPECT_NE(speech_file("cache me too"), first);
    EXPECT_NE(speech_file("cache me", {.words_per_minute = 160}), first);
}

TEST(SpeechFixture, SamplesHoldSpeechAfterThePaddedSilence) {
    // Half a second at 16000 Hz is 8000 samples, the stretch checked for silence below. More than
    // 16000 samples in all leaves over half a second for the words.
    const auto samples = speech_samples("hello world", {.pad_before_seconds = 0.5});
    ASSERT_GT(samples.size(), 16000u);
    // max returns the sample itself and not its projected magnitude, so a negative peak stays
    // negative and needs fabs again below.
    const auto lead = std::ranges::max(samples | std::views::take(8000), {},
                                       [](float s) { return std::fabs(s); });
    const auto peak = std::ranges::max(samples, {}, [](float s) { return std::fabs(s); });
    EXPECT_EQ(lead, 0.0f);
    EXPECT_GT(std::fabs(peak), 0.1f);
    EXPECT_LE(std::fabs(peak), 1.0f);
}

}  // namespace
}  // namespace wim_dax::test
