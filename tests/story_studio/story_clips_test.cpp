/*
 * Checks when a story render speaks a part again and when it takes over a clip from the project's
 * previous render. The key text and its digest, pinned by a golden value, identify a clip's
 * content. Whole renders are then run through a fixture, and its recorded speech calls and saved
 * project metadata show what was spoken and what was kept. Clip audio is tested by calling
 * render_story_clip directly and examining the WAV file it writes.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "story_render_fixture.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_clip_synthesis.h"

namespace wim_dax::story_studio {
namespace {

using test::preset;
using test::project_metadata;
using test::render_now;
using test::request;

TEST(StoryClips, TheKeyTextAndDigestMatchAGoldenMadeElsewhere) {
    auto fixed = preset("p-ann");
    fixed.label = "not part of the key";
    fixed.voice_profile_id = std::nullopt;
    fixed.tuning.tempo_rate = 1.0f;
    fixed.tuning.expressiveness = 0.5f;
    fixed.tuning.exaggeration = 0.5f;
    // JSON has no NaN, so the key holds null for this value.
    fixed.tuning.randomness = std::numeric_limits<float>::quiet_NaN();
    fixed.tuning.guidance = 0.5f;
    // The expected text holds floats widened to double: 0.35f appears as 0.3499999940395355 and
    // 1.2f as 1.2000000476837158, while 0.5 and 0.25 are exact in binary and stay short. Printing
    // the short float form instead would change the digest.
    fixed.tuning.stability = 0.35f;
    fixed.tuning.repetition_penalty = 1.2f;
    fixed.tuning.style_instructions = std::nullopt;
    // The key sorts these names, so mood comes before use_fast in the expected text although it is
    // listed last here.
    fixed.tuning.advanced_overrides = {
        {"cfg_scale", {0.25f}}, {"use_fast", {true}}, {"mood", {std::string("calm")}}};
    const std::string text = "Say \"hi\"\\\n\tnow\x01\x1f \xc3\xa9\b\f\r";
    // json.dumps(key, sort_keys=True, separators=(",", ":"), ensure_ascii=False) and
    // hashlib.sha256 of its UTF-8 bytes, with the float32 values widened as struct does.
    EXPECT_EQ(
        clip_hash_key_text("Ann", text, fixed),
        R"({"locale":"en-US","model_id":"espeak-ng","provider_id":"system","sample_rate":24000,)"
        R"("speaker":"Ann","text":"Say \"hi\"\\\n\tnow\u0001\u001f )"
        "\xc3\xa9"
        R"(\b\f\r","tuning":{"advanced_overrides":{"cfg_scale":{"kind":"number","value":0.25},)"
        R"("mood":{"kind":"text","value":"calm"},"use_fast":{"kind":"boolean","value":true}},)"
        R"("exaggeration":0.5,"expressiveness":0.5,"guidance":0.5,"randomness":null,)"
        R"("repetition_penalty":1.2000000476837158,"stability":0.3499999940395355,)"
        R"("style_instructions":null,"tempo_rate":1.0},"voice_id":"en-us","voice_profile_id":null})");
    EXPECT_EQ(clip_content_hash("Ann", text, fixed),
              "b0b6c78b930f326bef3ec2a504926883d38fdd27939e5c6e3eb377262cfe364f");
}

// A base render of a project, then a changed one; the parts the second speaks.
TEST(StoryClips, ASecondRenderSpeaksOnlyWhatChanged) {
    const std::string script = "Ann: Hello there [sound id=\"door\"] come in\n\nBob: Thanks";
    const struct {
        const char* name;
        std::function<void(StoryRenderRequest&, test::StoryRenderFixture&)> change;
        std::vector<std::string> spoken;
    } cases[] = {
        {"nothing", [](auto&, auto&) {}, {}},
        {"the pause", [](auto& r, auto&) { r.pause_ms_between_lines = 0; }, {}},
        {"the effect", [](auto& r, auto&) { r.audio_effect = StoryAudioEffectPreset::Radio; }, {}},
        {"the title", [](auto& r, auto&) { r.title = "Another Title"; }, {}},
        {"a preset label",
         [](auto&, auto& f) {
             auto renamed = preset("p-ann");
             renamed.label = "Renamed";
             f.set_presets({renamed, preset("p-bob", "en-gb")});
         },
         {}},
        {"one line's text",
         [](auto& r, auto&) {
             r.script_text = "Ann: Hello there [sound id=\"door\"] come in\n\nBob: Thank you";
         },
         {"Thank you"}},
        {"an instruction for the script line after blank lines",
         [](auto& r, auto&) {
             r.line_instructions = {{3, "whisper"}};
         },
         {"Thanks"}},
        {"the speaker's spelling",
         [](auto& r, auto&) {
             r.script_text = "ANN: Hello there [sound id=\"door\"] come in\n\nBob: Thanks";
         },
         {"Hello there", "come in"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps one case's renders out of the next one's project.
        test::StoryRenderFixture fixture;
        fixture.add_sound("door", "Door", "tale");
        render_now(fixture, request("first", script));
        ASSERT_EQ(fixture.speech->call_count(), 3u);
        const auto before = project_metadata(fixture, "tale");
        fixture.speech->forget_calls();

        auto changed = request("second", script);
        c.change(changed, fixture);
        render_now(fixture, changed);
        std::vector<std::string> spoken;
        for (const auto& call : fixture.speech->calls()) {
            spoken.push_back(call.text);
        }
        EXPECT_EQ(spoken, c.spoken);
        // Clips are compared where nothing was spoken, meaning full reuse. offset_ms is left out
        // of the comparison, since a changed pause can move a clip.
        if (!c.spoken.empty()) {
            continue;
        }
        const auto after = project_metadata(fixture, "tale");
        ASSERT_EQ(after.clips.size(), before.clips.size());
        for (std::size_t i = 0; i < after.clips.size(); ++i) {
            EXPECT_EQ(after.clips[i].id, before.clips[i].id);
            EXPECT_EQ(after.clips[i].file_path, before.clips[i].file_path);
            EXPECT_EQ(after.clips[i].duration_ms, before.clips[i].duration_ms);
            EXPECT_EQ(after.clips[i].waveform_peaks, before.clips[i].waveform_peaks);
        }
    }
}

TEST(StoryClips, AReusedClipKeepsItsIdAndRepeatsInOneRenderAreSpokenEachTime) {
    test::StoryRenderFixture fixture;
    render_now(fixture, request("first", "Ann: One\nBob: Two"));
    const auto first = project_metadata(fixture, "tale");
    fixture.speech->forget_calls();

    // Zero pushes the old lines down by one. A reused clip keeps the id from the line where it was
    // first spoken, while line_number follows the new script: One has an id starting with line-1
    // but line_number 2.
    render_now(fixture, request("second", "Ann: Zero\nAnn: One\nBob: Two\nBob: Two"));
    const auto second = project_metadata(fixture, "tale");
    ASSERT_EQ(second.clips.size(), 4u);
    EXPECT_EQ(second.clips[1].id, first.clips[0].id);
    EXPECT_TRUE(second.clips[1].id.starts_with("line-1-part-0-")) << second.clips[1].id;
    EXPECT_EQ(second.clips[1].line_number, 2u);
    EXPECT_TRUE(second.clips[2].id.starts_with("line-2-part-0-")) << "moved from line 2 to 3";
    EXPECT_EQ(second.clips[2].line_number, 3u);
    EXPECT_EQ(second.clips[3].file_path, second.clips[2].file_path) << "reused for both";
    EXPECT_EQ(fixture.speech->call_count(), 1u) << "only Zero is new";
    EXPECT_GT(second.clips[3].offset_ms, second.clips[2].offset_ms) << "offsets set anew";

    fixture.speech->forget_calls();
    // Both lines have the same content, yet a clip made during this render is not offered to its
    // later lines, so the second Same is spoken too.
    render_now(fixture, request("third", "Ann: Same\nAnn: Same"));
    EXPECT_EQ(fixture.speech->call_count(), 2u) << "the index holds only the previous render";

    fixture.speech->forget_calls();
    render_now(fixture, request("fourth", "Ann: One\nBob: Two", std::nullopt));
    EXPECT_EQ(fixture.speech->call_count(), 2u) << "no project: nothing of another render";
}

TEST(StoryClips, ClipAudioIsJoinedLimitedAndItsChunksDeleted) {
    test::StoryRenderFixture fixture;
    const auto clips = fixture.home.root() / "clips";
    std::filesystem::create_directories(clips);
    // A chunk lasts 100 ms, so the duration is 100 times the chunk count. Level 1.2 is brought
    // down to 0.95, giving 0.95 * 32767 cut to 31128, while 0.5 is left alone and gives 16383.
    // Having no chunks is not an error and yields an empty clip.
    const struct {
        const char* name;
        std::size_t chunks;
        float level;
        std::int16_t loudest;  // of the written 16-bit samples
        std::uint32_t duration_ms;
        std::size_t peaks;
    } cases[] = {
        {"no chunk files", 0, 0.5f, 0, 0, 0},
        {"louder than the limit", 2, 1.2f, static_cast<std::int16_t>(0.95f * 32767), 200, 96},
        {"at the limit", 1, 0.95f, static_cast<std::int16_t>(0.95f * 32767), 100, 96},
        {"quieter", 3, 0.5f, static_cast<std::int16_t>(0.5f * 32767), 300, 96},
    };
    int line = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.speech->chunks = c.chunks;
        fixture.speech->level = c.level;
        fixture.speech->samples_per_chunk = 2205;  // 100 ms at 22,050 Hz
        const StoryClipPiece piece{.line_number = static_cast<std::uint32_t>(++line),
                                   .part_number = 0,
                                   .clip_index = 0,
                                   .speaker = "Ann",
                                   .text = c.name,
                                   .preset = preset("p-ann")};
        auto clip = render_story_clip(piece, clips, {}, *fixture.speech,
                                      std::make_shared<std::atomic<bool>>(false));
        ASSERT_TRUE(clip) << clip.error();
        const auto samples = decode_rendered_audio(clip->metadata.file_path, kStorySampleRate);
        ASSERT_TRUE(samples) << samples.error();
        float loudest = 0.0f;
        for (const float s : *samples) {
            loudest = std::max(loudest, std::fabs(s));
        }
        // The tolerance of 2 covers rounding and the gap between the factors 32768 and 32767,
        // which is just under one step at 0.95.
        EXPECT_NEAR(loudest * 32768.0f, c.loudest, 2.0f);
        EXPECT_EQ(clip->metadata.duration_ms, c.duration_ms);
        EXPECT_EQ(clip->metadata.waveform_peaks.size(), c.peaks);
        // The file is a 44-byte WAV header followed by 2 bytes per sample, so a clip without
        // chunks is the bare header.
        EXPECT_EQ(std::filesystem::file_size(clip->metadata.file_path),
                  c.chunks == 0 ? 44u : 44u + 2 * samples->size());
        // A clip rendered by itself starts at 0; its place in the story depends on the clips
        // before it.
        EXPECT_EQ(clip->metadata.offset_ms, 0u);
        EXPECT_EQ(clip->metadata.id + ".wav",
                  std::filesystem::path(clip->metadata.file_path).filename().string());
        // The line counter rises with each case, so the clips get different ids and, as the file
        // is named after the id, do not overwrite one another.
        EXPECT_EQ(clip->metadata.id,
                  fmt::format("line-{}-part-0-{}", line, clip->metadata.hash.substr(0, 12)));
        EXPECT_TRUE(std::filesystem::is_empty(fixture.speech->dir())) << "chunks deleted";
    }
}

}  // namespace
}  // namespace wim_dax::story_studio
