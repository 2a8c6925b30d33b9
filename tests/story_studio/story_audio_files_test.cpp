/*
 * Covers the path of story audio between files and float samples: decode_rendered_audio reads a
 * file, folds its channels and changes its rate, and write_story_wav stores samples as 16-bit WAV.
 * Source files in other formats come from the sox and ffmpeg programs, which must be installed for
 * those tests to pass. The write tests compare folder listings as well as bytes, so that a
 * leftover helper file or a damaged earlier take is noticed.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_toolkit/wav_header.h"
#include "story_studio/story_audio_files.h"
#include "story_test_support.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::story_studio {
namespace {

using wim_dax::test::read_file;
using wim_dax::test::run_process;

class StoryAudioFiles : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir()); }
    std::filesystem::path dir() const { return home_.root() / "audio"; }

    // One second of a 440 Hz tone made by the ffmpeg program with `codec`.
    std::filesystem::path ffmpeg_tone(const std::string& name, const std::string& codec,
                                      const std::string& format) const {
        const auto path = dir() / name;
        const auto made = run_process({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi",
                                       "-i", "sine=frequency=440:sample_rate=24000:duration=1",
                                       "-c:a", codec, "-f", format, path.string()});
        // ASSERT needs a void function, so a failed run is only recorded here, and the path is
        // returned even when the tool made no file.
        EXPECT_EQ(made.exit_code, 0) << made.output;
        return path;
    }

    wim_dax::test::TempHome home_;
};

TEST_F(StoryAudioFiles, AStereoFlacIsFoldedToTheMeanOfItsChannels) {
    const auto raw = dir() / "frames.raw";
    std::vector<float> frames;
    for (int i = 0; i < 2400; ++i) {
        frames.push_back(0.2f);
        frames.push_back(0.4f);
    }
    // Each frame is a pair of 0.2 and 0.4, so the mean is 0.3. The raw bytes carry no format,
    // which is why the sox call below has to state rate, type, width and channels; its -D switches
    // off dither, whose noise could exceed the tolerance of two 16-bit steps.
    wim_dax::test::write_file(
        raw, std::string_view(reinterpret_cast<const char*>(frames.data()), frames.size() * 4));
    const auto flac = dir() / "stereo.flac";
    const auto made = run_process({"sox", "-D", "-t", "raw", "-r", "24000", "-e", "floating-point",
                                   "-b", "32", "-c", "2", raw.string(), "-b", "16", flac.string()});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    const auto samples = decode_rendered_audio(flac, 24000);
    ASSERT_TRUE(samples) << samples.error();
    ASSERT_EQ(samples->size(), 2400u);
    for (const float s : *samples) {
        ASSERT_NEAR(s, 0.3f, 2.0f / 32768.0f);
    }
    // A 16-bit WAV of the same frames, read without FFmpeg, gives the very same values.
    const auto wav = dir() / "stereo.wav";
    const auto converted = run_process({"sox", flac.string(), wav.string()});
    ASSERT_EQ(converted.exit_code, 0) << converted.output;
    EXPECT_EQ(decode_rendered_audio(wav, 24000).value(), *samples);
}

TEST_F(StoryAudioFiles, CompressedFilesDecodeToTheirLengthFromTheContentAlone) {
    // The names have no extension, so the tools are told the format with -t or -f, and the decoder
    // has nothing but the content to go by.
    const auto ogg = dir() / "tone-ogg";
    const auto made = run_process({"sox", "-n", "-r", "24000", "-c", "1", "-t", "ogg", ogg.string(),
                                   "synth", "1", "sine", "440"});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    const std::filesystem::path files[] = {ogg, ffmpeg_tone("tone-mp3", "libmp3lame", "mp3"),
                                           ffmpeg_tone("tone-m4a", "aac", "ipod")};
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const auto samples = decode_rendered_audio(file, 24000);
        ASSERT_TRUE(samples) << samples.error();
        // Encoder delay and padding add at most a few frames of the codec.
        EXPECT_NEAR(static_cast<double>(samples->size()), 24000.0, 2500.0);
        // A silent result of the right length would pass the check above, so the level is looked
        // at too.
        float peak = 0.0f;
        for (const float s : *samples) {
            peak = std::max(peak, std::fabs(s));
        }
        EXPECT_GT(peak, 0.1f) << "the tone is heard";
    }
}

TEST_F(StoryAudioFiles, DecodingChangesTheRateWithHalvesAwayFromZero) {
    const auto path = dir() / "fast.wav";
    // 1001 samples at 48000 make 500.5 at 24000, and the half goes up to 501.
    ASSERT_TRUE(write_story_wav(path, test::constant(1001, 0.25f), 48000));
    const auto samples = decode_rendered_audio(path, 24000);
    ASSERT_TRUE(samples) << samples.error();
    EXPECT_EQ(samples->size(), 501u);
}

TEST_F(StoryAudioFiles, ResamplesByLinearInterpolation) {
    const std::vector<float> three{0.1f, 0.5f, 0.9f};
    const auto doubled = resample_story_audio(three, 24000, 48000);
    // The output steps through the input in halves: 0, 0.5, 1, 1.5, 2, 2.5. The last position lies
    // beyond the final sample, which is then held.
    const std::vector<float> expected{0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 0.9f};
    ASSERT_EQ(doubled.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(doubled[i], expected[i]) << i;
    }
    EXPECT_EQ(resample_story_audio(three, 24000, 24000), three);
    EXPECT_TRUE(resample_story_audio({}, 24000, 48000).empty());
    EXPECT_EQ(resample_story_audio(three, 48000, 16000).size(), 1u);
    // The last frame has one of its two channels, and the mean is taken over what is there: 0.6,
    // not 0.3.
    EXPECT_EQ(fold_to_mono(std::vector<float>{0.2f, 0.4f, 0.6f}, 2),
              (std::vector<float>{0.3f, 0.6f}));
}

TEST_F(StoryAudioFiles, WritesSixteenBitSamplesBehindTheHeader) {
    const auto path = dir() / "values.wav";
    // Full scale is 32767 in both directions, and only louder input is limited: -1.5 stops at
    // -32768. The fraction is cut off, so 0.5 becomes 16383, and NaN is stored as silence.
    const std::vector<float> samples{1.0f,  -1.0f, 1.5f,
                                     -1.5f, 0.5f,  std::numeric_limits<float>::quiet_NaN()};
    ASSERT_TRUE(write_story_wav(path, samples, 24000));
    const auto bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 44u + 12u);
    EXPECT_EQ(bytes.substr(0, 44), audio_toolkit::pcm16_mono_wav_header(24000, 12));
    std::int16_t values[6];
    std::memcpy(values, bytes.data() + 44, sizeof values);
    EXPECT_EQ(std::vector<std::int16_t>(values, values + 6),
              (std::vector<std::int16_t>{32767, -32767, 32767, -32768, 16383, 0}));
    EXPECT_EQ(test::names_in(dir()), (std::vector<std::string>{"values.wav"}))
        << "no sibling stays";
}

TEST_F(StoryAudioFiles, AWriteThatFailsHalfWayLeavesNoNewFileAndKeepsTheOldOne) {
    const auto fresh = dir() / "fresh.wav";
    const auto older = test::write_clip(dir() / "older.wav", 100, 0.25f);
    const auto older_bytes = read_file(older);
    // The limit of 4096 bytes is reached long before the 48044 that one second needs, so both
    // writes break off partway, one with no earlier file at its name and one with.
    const auto report = test::run_with_file_size_limit(4096, [&] {
        std::string out;
        for (const auto& path : {fresh, older}) {
            auto written = write_story_wav(path, test::constant(24000, 0.5f), 24000);
            out += (written ? std::string("written") : written.error()) + "\n";
        }
        return out;
    });
    EXPECT_EQ(report,
              "WAV sample write error: File too large (os error 27)\n"
              "WAV sample write error: File too large (os error 27)\n");
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(read_file(older), older_bytes);
    EXPECT_EQ(test::names_in(dir()), (std::vector<std::string>{"older.wav"}));
}

// Someone who may write in the chosen folder prepares links where the audio will go: neither the
// file at the name nor the one it was once written beside reaches what a link points at.
TEST_F(StoryAudioFiles, LinksPreparedInTheFolderAreNeverWrittenThrough) {
    const auto notes = home_.root() / "notes.txt";
    wim_dax::test::write_file(notes, "my private notes");
    const auto take = dir() / "take.wav";
    std::filesystem::create_symlink(notes, take);
    std::filesystem::create_symlink(notes, dir() / "next.wav.partial");
    for (const auto& path : {take, dir() / "next.wav"}) {
        ASSERT_TRUE(write_story_wav(path, test::constant(100, 0.25f), 24000)) << path;
        // For take.wav the link itself gives way to a regular file of 44 + 200 bytes; is_symlink
        // looks at the name and does not follow it.
        EXPECT_FALSE(std::filesystem::is_symlink(path)) << path;
        EXPECT_EQ(read_file(path).size(), 44u + 200u) << path;
    }
    EXPECT_EQ(read_file(notes), "my private notes");
}

TEST_F(StoryAudioFiles, SamplesBecomeMillisecondsWithHalvesAwayFromZero) {
    EXPECT_EQ(story_samples_to_ms(36000, 24000), 1500u);
    // 3 samples at 2000 are 1.5 ms and round to 2; 12 at 24000 are 0.5 and round to 1; 11 are 0.46
    // and give 0. Results too large for 32 bits stop at the highest value.
    EXPECT_EQ(story_samples_to_ms(3, 2000), 2u);
    EXPECT_EQ(story_samples_to_ms(12, 24000), 1u);
    EXPECT_EQ(story_samples_to_ms(11, 24000), 0u);
    EXPECT_EQ(story_samples_to_ms(std::numeric_limits<std::uint64_t>::max(), 1),
              std::numeric_limits<std::uint32_t>::max());
}

}  // namespace
}  // namespace wim_dax::story_studio
