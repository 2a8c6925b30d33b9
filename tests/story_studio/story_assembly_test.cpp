/*
 * Builds short WAV clips and cues on disk, joins them with assemble_story_render, and compares the
 * reported timeline and the written samples with values worked out by hand. The fixture's helpers
 * turn each item into a file and its description; assemble then writes to the one path that out()
 * names, and wav_samples reads that file back. Since a second assemble call in a test writes to
 * the same path, samples must be read before it.
 */
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_toolkit/wav_reader.h"
#include "story_studio/story_assembly.h"
#include "story_test_support.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::story_studio {
namespace {

// One second of samples at the rate the expected times assume, so sample counts and milliseconds
// convert by 24 to 1.
constexpr std::size_t kSecond = 24000;

std::vector<std::int32_t> wav_samples(const std::filesystem::path& path) {
    auto reader = audio_toolkit::WavReader::open_file(path);
    EXPECT_TRUE(reader) << reader.error();
    std::vector<std::int32_t> samples;
    // A failed EXPECT does not leave the function, so the loop tests the reader itself and gives
    // an empty list when the file did not open.
    for (std::uint32_t i = 0; reader && i < reader->total_samples(); ++i) {
        samples.push_back(*reader->read_int());
    }
    return samples;
}

// The cast drops the fraction instead of rounding: 0.95 gives 31128.65 and so 31128. The product
// must fit 16 bits, so x has to lie within -1 to 1.
std::int32_t pcm(float x) {
    return static_cast<std::int16_t>(x * 32767.0f);
}

// The first sample of a file as the assembly reads it back.
float level_of(const std::filesystem::path& path) {
    // Expected mixes are built from the level the decoder returns, not from the number given to
    // write_clip, so any rounding in the stored file falls on both sides of the comparison.
    const auto samples = decode_rendered_audio(path, kStorySampleRate);
    EXPECT_TRUE(samples && !samples->empty());
    return samples && !samples->empty() ? samples->front() : 0.0f;
}

class StoryAssembly : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir()); }
    std::filesystem::path dir() const { return home_.root() / "audio"; }
    std::filesystem::path out() const { return dir() / "story.wav"; }

    StoryAssemblyItem clip(std::uint64_t index, std::size_t samples, float value = 0.5f) {
        const auto path = dir() / ("clip-" + std::to_string(index) + ".wav");
        test::write_clip(path, samples, value);
        return StoryAssemblyAudio{.clip_index = index, .files = {path}};
    }

    // An overlay does not advance the cursor, so the following item starts together with it; an
    // insert does, and the following item starts at its end.
    StoryAssemblyItem cue(const std::string& id, std::size_t samples, float value, bool overlay) {
        const auto path = dir() / (id + ".wav");
        test::write_clip(path, samples, value);
        return StoryAssemblyAudio{.files = {path},
                                  .cue = StoryAssemblyCue{id, "Title " + id, path, overlay},
                                  .advance = !overlay};
    }

    std::expected<StoryAssemblyResult, std::string> assemble(
        const std::vector<StoryAssemblyItem>& items,
        StoryAudioEffectPreset effect = StoryAudioEffectPreset::Clean) {
        return assemble_story_render(items, out(), cancel_, effect);
    }

    wim_dax::test::TempHome home_;
    std::atomic<bool> cancel_{false};
};

TEST_F(StoryAssembly, APauseCountsFromTheCursorBetweenClips) {
    // The first clip moves the cursor to sample 24000 and the pause to 36000, which is 1500 ms;
    // the second clip ends at 60000, or 2500 ms.
    const auto result = assemble({clip(0, kSecond), StoryAssemblyPause{500}, clip(1, kSecond)});
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->clips.size(), 2u);
    EXPECT_EQ(result->clips[0].offset_ms, 0u);
    EXPECT_EQ(result->clips[1].offset_ms, 1500u);
    EXPECT_EQ(result->clips[1].clip_index, 1u);
    EXPECT_EQ(result->clips[1].duration_ms, 1000u);
    EXPECT_EQ(result->clips[1].waveform_peaks.size(), 96u);
    EXPECT_EQ(result->duration_ms, 2500u);
    const auto samples = wav_samples(out());
    ASSERT_EQ(samples.size(), 60000u);
    EXPECT_EQ(samples[kSecond + 6000], 0) << "the pause is silent";
    EXPECT_NE(samples[kSecond + 12000 + 10], 0);
}

TEST_F(StoryAssembly, AnOverlayLiesUnderTheNextItemAtItsReducedLevel) {
    const auto result = assemble({cue("rain", 3 * kSecond, 0.4f, true), clip(0, kSecond)});
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->clips.size(), 1u);
    ASSERT_EQ(result->sound_cues.size(), 1u);
    EXPECT_EQ(result->clips[0].offset_ms, 0u);
    const auto& rain = result->sound_cues[0];
    EXPECT_EQ(rain, (StorySoundCueMetadata{.sound_id = "rain",
                                           .title = "Title rain",
                                           .mode = StorySoundCueMode::Overlay,
                                           .output_path = (dir() / "rain.wav").string(),
                                           .offset_ms = 0,
                                           .duration_ms = 3000}));
    EXPECT_EQ(result->duration_ms, 3000u);
    // Sample 48000 lies after the clip's end and holds the rain alone, while sample 100 holds
    // both. The sum is near 0.55 * 0.4 + 0.5 = 0.72, below the peak limit of 0.95, so no scaling
    // disturbs the comparison.
    const auto samples = wav_samples(out());
    const float rain_level = level_of(dir() / "rain.wav");
    EXPECT_EQ(samples[2 * kSecond], pcm(0.55f * rain_level));
    EXPECT_EQ(samples[100], pcm(0.55f * rain_level + level_of(dir() / "clip-0.wav")));
}

TEST_F(StoryAssembly, AnInsertPushesWhatFollowsBack) {
    const auto result = assemble({cue("door", 2 * kSecond, 0.3f, false), clip(0, kSecond)});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->clips[0].offset_ms, 2000u);
    ASSERT_EQ(result->sound_cues.size(), 1u);
    EXPECT_EQ(result->sound_cues[0].mode, StorySoundCueMode::Insert);
    EXPECT_EQ(result->sound_cues[0].duration_ms, 2000u);
    EXPECT_EQ(result->duration_ms, 3000u);
}

TEST_F(StoryAssembly, ALastPauseAndAnEmptyClipShapeTheTimeline) {
    // The empty clip keeps its entry in the result but adds no time. The closing pause has no clip
    // after it and still lengthens the file: 24000 + 12000 = 36000 samples.
    const auto result = assemble({clip(0, 0), clip(1, kSecond), StoryAssemblyPause{500}});
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->clips.size(), 2u);
    EXPECT_TRUE(result->clips[0].waveform_peaks.empty());
    EXPECT_EQ(result->clips[0].duration_ms, 0u);
    EXPECT_EQ(result->clips[1].offset_ms, 0u) << "an empty clip does not move the cursor";
    EXPECT_EQ(result->duration_ms, 1500u);
    const auto samples = wav_samples(out());
    ASSERT_EQ(samples.size(), 36000u);
    EXPECT_EQ(samples.back(), 0);
}

TEST_F(StoryAssembly, ALoudStoryIsScaledToItsPeakLimitAndAQuietOneIsNot) {
    auto first = clip(0, kSecond, 0.8f);
    // Without the advance both clips start at sample 0 and add up to about 1.6, which has to come
    // down to 0.95.
    std::get<StoryAssemblyAudio>(first).advance = false;
    const auto loud = assemble({first, clip(1, kSecond, 0.8f)});
    ASSERT_TRUE(loud) << loud.error();
    const auto scaled = wav_samples(out());
    EXPECT_EQ(scaled[500], pcm(0.95f));

    const auto quiet = assemble({clip(2, kSecond, 0.95f)});
    ASSERT_TRUE(quiet) << quiet.error();
    EXPECT_EQ(wav_samples(out())[500], pcm(level_of(dir() / "clip-2.wav")));
}

TEST_F(StoryAssembly, TheEffectIsAppliedToTheWholeStory) {
    const auto result = assemble({clip(0, kSecond, 0.9f)}, StoryAudioEffectPreset::Radio);
    ASSERT_TRUE(result) << result.error();
    const auto samples = wav_samples(out());
    for (const auto s : samples) {
        ASSERT_LE(std::abs(s), pcm(0.92f));
    }
    // One second is enough for the constant 0.9 to fall under 200 of 32767, about 0.6 percent of
    // full scale.
    EXPECT_LT(std::abs(samples.back()), 200) << "the high-pass removes the constant";
}

TEST_F(StoryAssembly, FailuresWriteNoStory) {
    const auto text_file = dir() / "notes.wav";
    wim_dax::test::write_file(text_file, "these are words, not audio");
    const auto missing = dir() / "missing.wav";
    struct Case {
        const char* name;
        std::vector<StoryAssemblyItem> items;
        bool cancelled;
        std::string error;
    };
    // MissingClip has a good first item before the one that fails, so it also covers a story that
    // cannot be completed. The NUL path is built with an explicit length, because a plain C string
    // would end at the NUL.
    const Case cases[] = {
        {"NoItems", {}, false, "No rendered audio was produced."},
        {"Cancelled", {StoryAssemblyPause{10}}, true, "Story rendering was cancelled."},
        {"MissingClip",
         {clip(0, 10), StoryAssemblyAudio{.clip_index = 1, .files = {missing}}},
         false,
         "Failed to open rendered audio '" + missing.string() +
             "': No such file or directory (os error 2)"},
        {"NulInThePath",
         {StoryAssemblyAudio{.files = {std::filesystem::path(std::string("a\0b", 3))}}},
         false,
         "Failed to open rendered audio '" + std::string("a\0b", 3) +
             "': file name contained an unexpected NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cancel_ = c.cancelled;
        const auto result = assemble(c.items);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_FALSE(std::filesystem::exists(out()));
    }
    cancel_ = false;
    const auto result = assemble({StoryAssemblyAudio{.files = {text_file}}});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Failed to decode rendered audio '" +
                                           text_file.string() + "': "))
        << result.error();
    EXPECT_FALSE(std::filesystem::exists(out()));
}

}  // namespace
}  // namespace wim_dax::story_studio
