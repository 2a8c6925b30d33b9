/*
 * Checks how WAV data becomes mono float samples, which headers are refused and how each refusal
 * is worded. Most tests set up a WavBuilder, turn it into bytes and pass them to
 * read_wav_bytes_samples; the later ones read files from disk. Error texts are compared whole, so
 * a change of wording in the reader has to be repeated here. The header checks are also called on
 * their own, to show that they accept or refuse without the samples.
 */
#include "audio_toolkit/wav_samples.h"

#include <cmath>
#include <fstream>
#include <limits>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "support/speech_fixture.h"
#include "support/temp_home.h"
#include "wav_builder.h"

namespace wim_dax::audio_toolkit {
namespace {

using audio_test::WavBuilder;

WavBuilder stereo() {
    WavBuilder b;
    b.channels = 2;
    return b;
}

// Leaves the rate at the builder's 16000, which the scaling test expects of all its cases.
WavBuilder with(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits) {
    WavBuilder b;
    b.tag = tag;
    b.channels = channels;
    b.bits = bits;
    return b;
}

TEST(WavSamples, SamplesAreScaledAndFoldedToMono) {
    struct Case {
        const char* name;
        WavBuilder wav;
        std::vector<float> expected;
    };
    WavBuilder ext24 = with(0xFFFE, 1, 32);
    // 24 valid bits in a 32-bit container. The expected 0.5 for 0x40000000 is 2^30 / 2^31, so the
    // value is scaled by the container, with the valid bits at its top.
    ext24.valid_bits = 24;
    WavBuilder ext_float = with(0xFFFE, 1, 32);
    // The tag says just extensible; the sub-format is what makes these samples float.
    ext_float.sub_format = 3;
    // Integers are divided by half their range: 8-bit data is centred on 128, so 255 gives 127 /
    // 128 = 0.9921875. Channels are averaged: 32767 and -32768 give -0.5 / 32768 = -1 / 65536.
    // Clamping comes after the mean, since 1.5 and 0.5 give 1.0, where clamping first would give
    // 0.75. An incomplete last frame is averaged over the samples it has, so a lone 16384 of three
    // channels stays 0.5.
    const Case cases[] = {
        {"16-bit mono", WavBuilder{}.pcm16({-32768, 16384, 0}), {-1.0f, 0.5f, 0.0f}},
        {"8-bit unsigned", with(1, 1, 8).pcm_bytes({0, 128, 255}), {-1.0f, 0.0f, 0.9921875f}},
        {"16-bit stereo nearly cancels", stereo().pcm16({32767, -32768}), {-1.0f / 65536}},
        {"24-bit", with(1, 1, 24).pcm({0x400000, -0x800000}, 3), {0.5f, -1.0f}},
        {"32-bit", with(1, 1, 32).pcm({0x40000000, -0x40000000}, 4), {0.5f, -0.5f}},
        {"float clamps", with(3, 1, 32).float32({1.5f, -3.0f, 0.25f}), {1.0f, -1.0f, 0.25f}},
        {"float stereo clamps the mean", with(3, 2, 32).float32({1.5f, 0.5f}), {1.0f}},
        {"three channels, partial last frame",
         with(1, 3, 16).pcm16({300, 600, 900, 3, 3, 3, 16384}),
         {600.0f / 32768, 3.0f / 32768, 0.5f}},
        {"extensible 24 in 32", ext24.pcm({0x40000000}, 4), {0.5f}},
        {"extensible float", ext_float.float32({0.75f}), {0.75f}},
    };
    for (const Case& c : cases) {
        const auto bytes = c.wav.bytes();
        const auto read = read_wav_bytes_samples(bytes);
        ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error();
        EXPECT_EQ(read->sample_rate, 16000u) << c.name;
        ASSERT_EQ(read->samples.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            // Allows for a few units in the last place, as a mean such as 600 / 32768 may round
            // differently along the way.
            EXPECT_FLOAT_EQ(read->samples[i], c.expected[i]) << c.name << " sample " << i;
        }
    }
}

// Clamping would turn an infinity into a plausible 1.0, and NaN fails every ordered comparison, so
// such values need a check of their own. The odd sample stands between two ordinary ones, so
// looking at the first sample is not enough.
TEST(WavSamples, AFloatFileWithASampleThatIsNoNumberIsRefused) {
    for (const float odd :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        const auto bytes = with(3, 1, 32).float32({0.25f, odd, 0.5f}).bytes();
        const auto read = read_wav_bytes_samples(bytes);
        ASSERT_FALSE(read.has_value()) << odd;
        EXPECT_EQ(read.error(), "WAV data holds samples that are not finite numbers") << odd;
    }
}

TEST(WavSamples, OtherChunksAreSkippedAndTheRateIsKept) {
    WavBuilder wav;
    wav.rate = 44100;
    // The three bytes of LIST are followed by a pad byte that its size does not count. A reader
    // that skips just 3 bytes would look for the next chunk one byte too early.
    wav.chunks_before_data = {{"LIST", {1, 2, 3}}, {"junk", std::vector<std::uint8_t>(10, 0)}};
    wav.pcm16({16384});
    const auto read = read_wav_bytes_samples(wav.bytes());
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->sample_rate, 44100u);
    EXPECT_EQ(read->samples, std::vector<float>{0.5f});
}

TEST(WavSamples, HeaderLimitsAndBrokenFilesGiveTheirMessage) {
    struct Case {
        const char* name;
        WavBuilder wav;
        std::string error;
    };
    const auto rate = [](std::uint32_t hz) {
        WavBuilder b;
        b.rate = hz;
        return b.pcm16({1});
    };
    // Takes the builder by value and changes the size field of that copy. The data stays as built,
    // so a huge size costs no memory.
    const auto declared = [](WavBuilder b, std::uint32_t size) {
        b.data_size = size;
        return b;
    };
    const auto fmt_size = [](std::uint32_t size) {
        WavBuilder b;
        b.fmt_size = size;
        return b;
    };
    WavBuilder data_first = WavBuilder{}.pcm16({1});
    data_first.data_before_fmt = true;
    WavBuilder foreign = with(0xFFFE, 1, 16);
    foreign.foreign_guid = true;
    // Limits are tested on both sides. 0xFFFFFFF0 bytes at 2 bytes a frame are 2147483640 frames,
    // refused from the header alone. 120000001 frames fail on the count, while 120000000 pass it
    // and fail later for want of data. The 40-bit case is a multiple of 8 and so passes the
    // structural check, then meets the limit on the width. Texts starting with "WavReader:"
    // concern the structure or format of the file, the others the supported limits or missing
    // samples.
    const Case cases[] = {
        {"no channels", with(1, 0, 16),
         "WavReader: Ill-formed WAVE file: file contains zero channels"},
        {"nine channels", with(1, 9, 16).pcm16({1}),
         "WAV data has 9 channels; the supported maximum is 8"},
        {"no sample rate", rate(0), "WAV data has no sample rate"},
        {"one hertz", rate(1),
         "WAV data sample rate 1 Hz is below the supported minimum of 4000 Hz"},
        {"just below the minimum", rate(3999),
         "WAV data sample rate 3999 Hz is below the supported minimum of 4000 Hz"},
        {"rate above the maximum", rate(384001),
         "WAV data sample rate 384001 Hz is above the supported maximum of 384000 Hz"},
        {"zero-bit integers", with(1, 1, 0),
         "WavReader: Ill-formed WAVE file: bits per sample is 0"},
        {"12-bit container", with(1, 1, 12),
         "WavReader: Ill-formed WAVE file: bits per sample is not a multiple of 8"},
        {"40-bit integers", with(1, 1, 40).pcm({1}, 5),
         "WAV data integer sample width must be between 1 and 32 bits"},
        {"64-bit float", with(3, 1, 64).pcm({0}, 8),
         "WavReader: Ill-formed WAVE file: bits per sample is not 32"},
        {"huge declared size", declared(WavBuilder{}.pcm16({1}), 0xFFFFFFF0u),
         "WAV data declares 2147483640 frames; the supported maximum is 120000000"},
        {"one frame over the limit", declared(with(1, 1, 8), 120'000'001u),
         "WAV data declares 120000001 frames; the supported maximum is 120000000"},
        {"limit declared, body missing", declared(with(1, 1, 8).pcm_bytes({1, 2}), 120'000'000u),
         "Failed reading WAV int samples: Failed to read enough bytes."},
        {"truncated integer body", declared(WavBuilder{}.pcm16({1, 2, 3}), 200),
         "Failed reading WAV int samples: Failed to read enough bytes."},
        {"truncated float body", declared(with(3, 1, 32).float32({0.5f}), 64),
         "Failed reading WAV float samples: Failed to read enough bytes."},
        {"data before fmt", data_first, "WavReader: Ill-formed WAVE file: missing fmt chunk"},
        {"short fmt chunk", fmt_size(8), "WavReader: Ill-formed WAVE file: invalid fmt chunk size"},
        {"compressed format", with(2, 1, 4),
         "WavReader: The wave format of the file is not supported."},
        {"foreign sub-format", foreign, "WavReader: The wave format of the file is not supported."},
    };
    for (const Case& c : cases) {
        const auto bytes = c.wav.bytes();
        const auto read = read_wav_bytes_samples(bytes);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error(), c.error) << c.name;
    }
}

TEST(WavSamples, BytesThatAreNoWavFile) {
    const auto riff = WavBuilder{}.pcm16({1}).bytes();
    // RIFF header and fmt chunk, then a chunk that claims bytes it does not have.
    const auto claiming = [&](std::string_view size) {
        // 12 bytes of RIFF header and 24 of fmt chunk; the data chunk is left out so that the
        // claiming chunk comes next.
        std::vector<std::byte> out(riff.begin(), riff.begin() + 36);
        for (const char c : std::string("LIST") + std::string(size)) {
            out.push_back(static_cast<std::byte>(c));
        }
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        std::string error;
    };
    // The size with zero bytes is passed with an explicit length, as a plain literal would end at
    // the first zero. The largest size is odd, so adding its pad byte in 32 bits would wrap to 0
    // and skip nothing; the reader must still report missing bytes.
    const Case cases[] = {
        {"empty", {}, "WavReader: Failed to read enough bytes."},
        {"not RIFF", std::vector<std::byte>(64, std::byte{'x'}),
         "WavReader: Ill-formed WAVE file: no RIFF tag found"},
        {"header only",
         {riff.begin(), riff.begin() + 12},
         "WavReader: Failed to read enough bytes."},
        {"chunk past the end", claiming(std::string_view("\xE8\x03\x00\x00", 4)),
         "WavReader: Failed to read enough bytes."},
        {"odd chunk size at the 32-bit limit", claiming("\xFF\xFF\xFF\xFF"),
         "WavReader: Failed to read enough bytes."},
    };
    for (const Case& c : cases) {
        const auto read = read_wav_bytes_samples(c.bytes);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error(), c.error) << c.name;
    }
}

TEST(WavSamples, HeaderChecksComeInOrderAndTheLimitItselfPasses) {
    // All three fields are wrong at once, so the message shows which check comes first: the
    // channels.
    const WavSpec nothing{.channels = 0, .sample_rate = 0, .bits_per_sample = 0};
    EXPECT_EQ(validate_wav_header(nothing, 0, "L"), "L has no channels");
    // Channels, rate and width are each at their maximum and must pass, together with exactly
    // 120,000,000 frames. An empty optional means that the header is accepted.
    const WavSpec fine{.channels = 8, .sample_rate = 384000, .bits_per_sample = 32};
    EXPECT_EQ(validate_wav_header(fine, 120'000'000, "L"), std::nullopt);
    EXPECT_EQ(validate_wav_header(fine, 120'000'001, "L"),
              "L declares 120000001 frames; the supported maximum is 120000000");
}

// The header alone gives the same sentence as the whole read, before any sample is read.
TEST(WavSamples, FilesNameThemselvesInTheirMessages) {
    test::TempHome home;
    const auto dir = home.root();
    const auto zero_rate = dir / "zero rate.wav";
    {
        WavBuilder b;
        b.rate = 0;
        const auto bytes = b.pcm16({1}).bytes();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before it is read.
        std::ofstream(zero_rate, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    struct Case {
        std::filesystem::path path;
        std::string error;
    };
    // The directory has a case of its own because Linux lets a directory be opened for reading and
    // fails at the first read, which would give a less helpful message.
    const Case cases[] = {
        {zero_rate, fmt::format("WAV file '{}' has no sample rate", zero_rate.string())},
        {dir / "missing.wav", fmt::format("Failed to open WAV file '{}': No such file or directory",
                                          (dir / "missing.wav").string())},
        {dir, fmt::format("Failed to open WAV file '{}': it is a directory", dir.string())},
    };
    for (const Case& c : cases) {
        const auto read = read_wav_file_samples(c.path);
        ASSERT_FALSE(read.has_value()) << c.path;
        EXPECT_EQ(read.error(), c.error);
        EXPECT_EQ(wav_file_header_refusal(c.path), c.error);
    }
    // The counterpart to the refusals: a good file must give no sentence at all.
    const auto spoken = test::speech_file("A sound header.", {.sample_rate = 16000});
    EXPECT_EQ(wav_file_header_refusal(spoken), std::nullopt);
}

TEST(WavSamples, SpokenRecordingReadsAsTheSameSignal) {
    const auto file = test::speech_file("Reading a spoken file.", {.sample_rate = 22050});
    const auto read = read_wav_file_samples(file);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->sample_rate, 22050u);
    // Text and rate must match those given to speech_file above, or the two signals cannot be
    // compared.
    const auto reference = test::speech_samples("Reading a spoken file.", {.sample_rate = 22050});
    // Stops the test on a difference in length, as the loop indexes both signals by the length of
    // the reference.
    ASSERT_EQ(read->samples.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); i += 97) {
        // The tolerance is two steps of a 16-bit sample, which leaves room for rounding on the way
        // through the file.
        ASSERT_NEAR(read->samples[i], reference[i], 1.0 / 16384) << "sample " << i;
    }
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
