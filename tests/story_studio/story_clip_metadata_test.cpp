/*
 * Checks how a story project's clip metadata is written to clips.json, read back and used to find
 * clips again, along with the slug and waveform peak helpers. The file tests share a temporary
 * project directory: they save through write_story_project_metadata or put raw JSON in place, then
 * load it with read_story_project_metadata. Failures come back as values, so the tests compare
 * error text, and that text must survive being passed from the reader to the clip index.
 */
#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "story_studio/story_clip_metadata.h"
#include "story_test_support.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::story_studio {
namespace {

using wim_dax::test::read_file;
using wim_dax::test::write_file;

// The third group must start with 4, the UUID version, and the fourth with 8, 9, a or b, the
// variant. regex_match has to fit the whole string, so upper-case digits or extra characters fail.
bool is_lower_uuid_v4(const std::string& text) {
    static const std::regex pattern(
        "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(text, pattern);
}

// Shares its name with the metadata struct. Inside this class the bare name means the fixture,
// which is why clip() has to qualify its return type.
class StoryClipMetadata : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(project()); }
    std::filesystem::path project() const { return home_.root() / "projects" / "MyStory"; }
    std::filesystem::path clips_json() const { return project() / "clips.json"; }

    // The id takes the first 12 characters of the hash: abcdef0123456789 gives
    // line-1-part-1-abcdef012345. substr stops at the end of a shorter hash, so "aaaa" is used
    // whole.
    static story_studio::StoryClipMetadata clip(const std::string& hash,
                                                const std::string& file_path,
                                                std::vector<float> peaks = {}) {
        return {.id = "line-1-part-1-" + hash.substr(0, 12),
                .line_number = 1,
                .speaker = "Ann",
                .text = "Hi",
                .hash = hash,
                .file_path = file_path,
                .duration_ms = 1000,
                .offset_ms = 0,
                .waveform_peaks = std::move(peaks)};
    }

    wim_dax::test::TempHome home_;
};

TEST_F(StoryClipMetadata, SlugsKeepTheSafeCharactersOrAreAFreshUuid) {
    // Characters that do not belong in a slug are dropped, not replaced: "../x/y" loses its dots
    // and slashes and becomes "xy". The é goes completely, with neither of its two UTF-8 bytes
    // left behind.
    const struct {
        const char* text;
        const char* slug;
    } cases[] = {{" My Story! 2 ", "MyStory2"},
                 {"a-b_c", "a-b_c"},
                 {"../x/y", "xy"},
                 {"Caf\u00e9", "Caf"},
                 {"\u3000Tale\t", "Tale"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(story_project_slug(c.text), c.slug);
        EXPECT_EQ(story_project_slug(story_project_slug(c.text)), c.slug) << "a slug is stable";
    }
    // Text with no usable character gets a random UUID instead of an empty slug, so two calls must
    // differ. A UUID is hex digits and hyphens, so a second pass leaves it unchanged.
    for (const char* blank : {"", "   ", "!!!"}) {
        SCOPED_TRACE(blank);
        const auto first = story_project_slug(blank);
        const auto second = story_project_slug(blank);
        EXPECT_TRUE(is_lower_uuid_v4(first)) << first;
        EXPECT_NE(first, second);
        EXPECT_EQ(story_project_slug(first), first);
    }
    const auto long_slug = story_project_slug(std::string(300, 'p'));
    EXPECT_EQ(long_slug, std::string(100, 'p'));
    EXPECT_EQ(story_project_slug(long_slug), long_slug);
}

TEST_F(StoryClipMetadata, TheFileIsWrittenInItsExactFormAndReadsBackEqual) {
    const StoryProjectMetadata metadata{
        .project_id = "MyStory",
        .render_id = "r-1",
        .title = "Tab\there \x01 \u00e9/x",
        .output_path = "/s/story.wav",
        .pause_ms_between_lines = 350,
        .audio_effect = StoryAudioEffectPreset::WarmRoom,
        .sample_rate_hz = 24000,
        .clips = {clip("abcdef0123456789", "/s/c1.wav", {0.0f, 1.0f, 0.3f}),
                  clip("ffff00001111", "/s/c2.wav")},
        .sound_cues = {{"rain", "Rain", StorySoundCueMode::Overlay, "/s/rain.wav", 0, 3000}}};
    const auto path = write_story_project_metadata(project(), metadata);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, clips_json());
    const std::string golden = R"({
  "project_id": "MyStory",
  "render_id": "r-1",
  "title": "Tab\there \u0001 é/x",
  "output_path": "/s/story.wav",
  "pause_ms_between_lines": 350,
  "audio_effect": "warm_room",
  "sample_rate_hz": 24000,
  "clips": [
    {
      "id": "line-1-part-1-abcdef012345",
      "line_number": 1,
      "speaker": "Ann",
      "text": "Hi",
      "hash": "abcdef0123456789",
      "file_path": "/s/c1.wav",
      "duration_ms": 1000,
      "offset_ms": 0,
      "waveform_peaks": [
        0.0,
        1.0,
        0.3
      ]
    },
    {
      "id": "line-1-part-1-ffff00001111",
      "line_number": 1,
      "speaker": "Ann",
      "text": "Hi",
      "hash": "ffff00001111",
      "file_path": "/s/c2.wav",
      "duration_ms": 1000,
      "offset_ms": 0,
      "waveform_peaks": []
    }
  ],
  "sound_cues": [
    {
      "sound_id": "rain",
      "title": "Rain",
      "mode": "overlay",
      "output_path": "/s/rain.wav",
      "offset_ms": 0,
      "duration_ms": 3000
    }
  ]
})";
    EXPECT_EQ(read_file(clips_json()), golden);
    const auto read = read_story_project_metadata(project());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, metadata);
    // The write may leave nothing beside clips.json, such as a temporary file.
    EXPECT_EQ(test::names_in(project()), (std::vector<std::string>{"clips.json"}));
}

TEST_F(StoryClipMetadata, TheReaderIsStrict) {
    const std::string head = R"({"project_id":"p","render_id":"r","title":"t","output_path":"o",)"
                             R"("pause_ms_between_lines":0,)";
    // Nine positional values in the order of the written fields; the reader takes a clip in this
    // form as well as an object.
    const std::string clip_array = R"(["id",1,"s","t","h","f",1,0,[0.5]])";
    // The effect may be {"radio":null} as well as a plain string, and sound_cues may be absent.
    // The expected errors stop before the column number, so they are compared as prefixes.
    const struct {
        const char* name;
        std::string text;
        std::string error;  // empty: the file reads
    } cases[] = {
        {"NoSoundCues", head + R"("audio_effect":"clean","sample_rate_hz":24000,"clips":[]})", ""},
        {"ClipAsArray",
         head + R"("audio_effect":{"radio":null},"sample_rate_hz":24000,"clips":[)" + clip_array +
             "]}",
         ""},
        {"NoEffect", head + R"("sample_rate_hz":24000,"clips":[]})",
         "Failed to parse story clip metadata: missing field `audio_effect` at line 1 column "},
        {"RepeatedKey",
         head + R"("audio_effect":"clean","audio_effect":"clean","sample_rate_hz":1,"clips":[]})",
         "Failed to parse story clip metadata: duplicate field `audio_effect` at line 1 column "},
        {"TrailingText", head + R"("audio_effect":"clean","sample_rate_hz":1,"clips":[]} x)",
         "Failed to parse story clip metadata: trailing characters at line 1 column "},
        {"NullPeak",
         head +
             R"("audio_effect":"clean","sample_rate_hz":1,"clips":[["i",1,"s","t","h","f",1,0,[null]]]})",
         "Failed to parse story clip metadata: invalid type: null, expected f32 at line 1 column "},
        {"ShortClipArray",
         head +
             R"("audio_effect":"clean","sample_rate_hz":1,"clips":[["i",1,"s","t","h","f",1,0]]})",
         "Failed to parse story clip metadata: invalid length 8, expected struct "
         "StoryClipMetadata with 9 elements at line 1 column "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(clips_json(), c.text);
        const auto read = read_story_project_metadata(project());
        if (c.error.empty()) {
            ASSERT_TRUE(read) << read.error();
            EXPECT_TRUE(read->sound_cues.empty());
            continue;
        }
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().starts_with(c.error)) << read.error();
    }
}

TEST_F(StoryClipMetadata, OnlyClipsWhoseFileRemainsAreOfferedForReuse) {
    const auto kept = test::write_clip(project() / "kept.wav", 10);
    const auto later = test::write_clip(project() / "later.wav", 10);
    // Two clips share the hash "aaaa" and both files exist, while gone.wav was never created. One
    // entry is dropped and two fall together, which leaves a size of 1.
    StoryProjectMetadata metadata{
        .project_id = "MyStory",
        .clips = {clip("aaaa", kept.string()), clip("gone", (project() / "gone.wav").string()),
                  clip("aaaa", later.string())}};
    const auto index = index_reusable_story_clips(metadata);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->size(), 1u);
    EXPECT_EQ(index->at("aaaa").file_path, later.string()) << "the later clip wins";

    std::filesystem::remove(clips_json());
    const auto unread = read_story_project_metadata(project());
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error(),
              "Failed to read story clip metadata: No such file or directory (os error 2)");
    // The index function accepts the read result itself, so a failed read needs no separate check
    // before this call.
    const auto passed_on = index_reusable_story_clips(unread);
    ASSERT_FALSE(passed_on);
    EXPECT_EQ(passed_on.error(), unread.error());
}

TEST_F(StoryClipMetadata, PeaksOutlineAtMost96Runs) {
    // The run length is the sample count divided by 96, rounded up, and the last run may be short.
    // 97 samples give runs of 2 and so 49 peaks; 240000 give runs of 2500 and 96 peaks.
    const struct {
        std::size_t samples;
        std::size_t peaks;
    } cases[] = {{0, 0}, {95, 95}, {96, 96}, {97, 49}, {100, 50}, {960, 96}, {240000, 96}};
    for (const auto& c : cases) {
        EXPECT_EQ(story_waveform_peaks(test::constant(c.samples, 0.5f)).size(), c.peaks)
            << c.samples;
    }
    // Four samples mean runs of one, so each value shows its own treatment: NaN becomes 0, the
    // sign is dropped and 1.5 is capped at 1.
    const std::vector<float> odd{std::numeric_limits<float>::quiet_NaN(), -0.25f, 1.5f, 0.1f};
    EXPECT_EQ(story_waveform_peaks(odd), (std::vector<float>{0.0f, 0.25f, 1.0f, 0.1f}));
    EXPECT_EQ(story_waveform_peaks(std::vector<float>(98, 0.0f)).size(), 49u);
    // 192 samples make runs of two. Indexes 0 and 1 form the first, where NaN must not hide the
    // 0.1 beside it; indexes 2 and 3 form the second, where the size of -1.5 wins.
    std::vector<float> runs(192, 0.1f);
    runs[0] = std::numeric_limits<float>::quiet_NaN();
    runs[3] = -1.5f;
    const auto peaks = story_waveform_peaks(runs);
    ASSERT_EQ(peaks.size(), 96u);
    EXPECT_EQ(peaks[0], 0.1f) << "NaN is ignored";
    EXPECT_EQ(peaks[1], 1.0f) << "capped";
}

TEST_F(StoryClipMetadata, AFailedWriteKeepsThePreviousFile) {
    const StoryProjectMetadata before{.project_id = "MyStory", .render_id = "old"};
    ASSERT_TRUE(write_story_project_metadata(project(), before));
    const auto old_bytes = read_file(clips_json());
    StoryProjectMetadata after = before;
    // The title alone is twice the 4096-byte limit set below, so the new metadata cannot be
    // written in full.
    after.title = std::string(8192, 't');
    const auto report = test::run_with_file_size_limit(4096, [&] {
        // A write that succeeds returns "written", which cannot match the error prefix expected
        // below.
        auto written = write_story_project_metadata(project(), after);
        return written ? std::string("written") : written.error();
    });
    EXPECT_TRUE(report.starts_with("Failed to write story clip metadata: ")) << report;
    EXPECT_EQ(read_file(clips_json()), old_bytes);
    const auto read = read_story_project_metadata(project());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, before);
    EXPECT_EQ(test::names_in(project()), (std::vector<std::string>{"clips.json"}));
}

}  // namespace
}  // namespace wim_dax::story_studio
