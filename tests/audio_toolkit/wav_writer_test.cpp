// Writing mono float samples as a 16-bit WAV file: the rounding of each sample, and a file the
// reader takes back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio_toolkit/wav_samples.h"
#include "audio_toolkit/wav_writer.h"
#include "support/file_bytes.h"
#include "support/file_mode.h"
#include "support/temp_home.h"

namespace wim_dax::audio_toolkit {
namespace {

// The samples begin at byte 44, two bytes each with the low byte first, so sample 3 sits at bytes
// 50 and 51. The casts to unsigned char matter: a plain char of 0x80 or more could be negative and
// its sign bits would spoil the or. Bytes 01 80 give 0x8001, which is -32767.
std::int16_t sample_at(const std::string& bytes, std::size_t i) {
    const auto lo = static_cast<unsigned char>(bytes[44 + 2 * i]);
    const auto hi = static_cast<unsigned char>(bytes[45 + 2 * i]);
    return static_cast<std::int16_t>(lo | (hi << 8));
}

TEST(WavWriter, SamplesAreClampedScaledAndRoundedHalfAway) {
    test::TempHome home;
    const auto path = home.root() / "out.wav";
    // One unit of the 16-bit scale, so the small cases are fractions of a unit: 0.75 of it rounds
    // to 1 and 0.25 to 0.
    const float step = 1.0f / 32767.0f;
    const struct {
        float in;
        std::int16_t out;
    } cases[] = {
        {0.0f, 0},           {1.0f, 32767},     {-1.0f, -32767},
        {2.5f, 32767},       {-7.0f, -32767},   {step * 0.75f, 1},
        {-step * 0.75f, -1}, {step * 0.25f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    std::vector<float> samples;
    for (const auto& c : cases) {
        samples.push_back(c.in);
    }
    // The nine samples make a file of 62 bytes. Starting from 1000 bytes means that a write over
    // the old content without cutting it off would fail the size check.
    test::write_file(path, std::string(1000, 'x'));
    ASSERT_TRUE(write_wav_file(path, samples, 16000));
    const std::string bytes = test::read_file(path);
    ASSERT_EQ(bytes.size(), 44 + 2 * samples.size()) << "the older, longer file is replaced";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(sample_at(bytes, i), cases[i].out) << cases[i].in;
    }
    const auto back = read_wav_file_samples(path);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->sample_rate, 16000u);
    EXPECT_EQ(back->samples.size(), samples.size());
}

// A folder someone else may write to: a link at the name is replaced itself, its target kept,
// and the file is no more open than asked.
TEST(WavWriter, ALinkAtTheNameIsReplacedAndTheFileNoMoreOpenThanAsked) {
    test::TempHome home;
    test::OpenUmask umask;
    const auto notes = home.root() / "notes.txt";
    test::write_file(notes, "my private notes");
    const struct {
        const char* name;
        mode_t widest;
        // The mode asked for is an upper bound: 0666 still ends as 0644, while narrower requests
        // are kept exactly.
        unsigned mode;
    } cases[] = {{"private.wav", 0600, 0600}, {"shared.wav", 0644, 0644}, {"open.wav", 0666, 0644}};
    for (const auto& c : cases) {
        const auto path = home.root() / c.name;
        // Each link leads to the same notes, so a single write that followed one would show in the
        // check after the loop.
        std::filesystem::create_symlink(notes, path);
        ASSERT_TRUE(write_wav_file(path, std::vector<float>{0.1f}, 16000, c.widest)) << c.name;
        EXPECT_FALSE(std::filesystem::is_symlink(path)) << c.name;
        EXPECT_EQ(test::file_mode(path), c.mode) << c.name;
        // 44 bytes of header and one two-byte sample.
        EXPECT_EQ(test::read_file(path).size(), 46u) << c.name;
    }
    EXPECT_EQ(test::read_file(notes), "my private notes");
}

TEST(WavWriter, AFileThatCannotBeMadeIsNamed) {
    test::TempHome home;
    // The parent folder does not exist and the writer does not create it, so the system's error 2
    // comes back, along with the full path.
    const auto path = home.root() / "missing" / "out.wav";
    const auto written = write_wav_file(path, std::vector<float>{0.1f}, 16000);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Failed to write WAV '" + path.string() +
                                   "': No such file or directory (os error 2)");
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
