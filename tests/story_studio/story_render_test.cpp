/*
 * Renders short scripts inside a StoryRenderFixture and checks what they leave behind: events,
 * clip metadata, library entries and WAV files. The first test goes through enqueue_story_render,
 * so it must wait for the queue to run dry before it reads any result; the others take their
 * result straight from render_now or run_story_render. The fixture comes first in each test,
 * because the sounds, the stories folder and the app are reached through it. Expected times follow
 * from the 24000 Hz story rate, at which 24 samples make one millisecond.
 */
#include <string>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "audio_toolkit/wav_reader.h"
#include "story_render_fixture.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_render_worker.h"

namespace wim_dax::story_studio {
namespace {

using nlohmann::json;
using test::project_metadata;
using test::render_now;
using test::request;

// Sound files share the folder with rendered stories and differ by their "-sound.wav" ending, so
// "door-sound.wav" is left out. The names come in directory order, which is unspecified; sort them
// before comparing a list of several.
std::vector<std::string> story_files(const std::filesystem::path& stories) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(stories)) {
        if (entry.path().extension() == ".wav" &&
            !entry.path().filename().string().ends_with("-sound.wav")) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// The events of one queued render, each reduced to what the order test reads.
std::vector<std::string> event_lines(const std::vector<wim_dax::test::RecordedEvent>& events) {
    std::vector<std::string> lines;
    for (const auto& event : events) {
        if (event.name == "story-render-progress") {
            const auto& p = event.payload;
            lines.push_back(
                fmt::format("progress {} {}/{} {}", p["status"].get<std::string>(),
                            p["current_line"].get<int>(), p["total_lines"].get<int>(),
                            p["speaker"].is_null() ? "-" : p["speaker"].get<std::string>()));
        } else if (event.name == "story-render-queue-updated") {
            // The last job has left the queue. This must be tested before payload[0] is read,
            // since an empty array has no first element.
            if (event.payload.empty()) {
                lines.push_back("queue empty");
                continue;
            }
            // Later jobs in the payload are ignored, which is enough for a test that queues a
            // single render.
            const auto& job = event.payload[0];
            // The start time differs from run to run, so it is reduced to "null" or "set" and the
            // line can be compared as fixed text.
            lines.push_back(
                fmt::format("queue {} position {} started {}", job["status"].get<std::string>(),
                            job["queue_position"].is_null() ? "null" : job["queue_position"].dump(),
                            job["started_at_ms"].is_null() ? "null" : "set"));
        } else {
            lines.push_back(event.name);
        }
    }
    return lines;
}

TEST(StoryRender, AQueuedRenderReportsEachStepAndStoresItsStory) {
    test::StoryRenderFixture fixture;
    fixture.add_sound("door", "Old Door", "tale", 12000);
    fixture.add_sound("rain", "Rain", "tale", 48000);
    auto story = request(
        "r-two", "Ann: Hello [sound id=\"door\"]\nBob: [sound id=\"rain\" mode=\"overlay\"] Bye");
    story.pause_ms_between_lines = 25000;
    story.line_instructions = {{7, "unused"}};
    const auto before = now_unix_ms();
    const auto result = enqueue_story_render(fixture.app, story);
    EXPECT_EQ(result, (StoryRenderEnqueueResult{"r-two", 1}));
    // Both waits are needed. The event list ends with "queue empty", which comes after
    // "story-audio-updated", so stopping at the first wait could read the list one event short.
    ASSERT_TRUE(fixture.events->wait_for("story-audio-updated", 1, test::kPatience));
    ASSERT_TRUE(fixture.wait_for_idle());

    // The order is part of the contract: a progress event comes first and the queue update that
    // mirrors it follows. The job loses its queue position once it starts, and the story is
    // announced after the job is completed but before the queue is reported empty.
    const std::vector<std::string> expected = {
        "queue queued position 1 started null",
        "queue rendering position null started set",
        "progress validating 0/2 -",
        "queue rendering position null started set",
        "progress rendering 1/2 Ann",
        "queue rendering position null started set",
        "progress rendering 2/2 Bob",
        "queue rendering position null started set",
        "progress assembling 2/2 -",
        "queue assembling position null started set",
        "progress complete 2/2 -",
        "queue completed position null started set",
        "queue completed position null started set",
        "story-audio-updated",
        "queue empty",
    };
    EXPECT_EQ(event_lines(fixture.events->events()), expected);

    const auto metadata = project_metadata(fixture, "tale");
    EXPECT_EQ(metadata.pause_ms_between_lines, 10000u);
    EXPECT_EQ(metadata.render_id, "r-two");
    ASSERT_EQ(metadata.clips.size(), 2u);
    ASSERT_EQ(metadata.sound_cues.size(), 2u);
    const auto& hello = metadata.clips[0];
    const auto& bye = metadata.clips[1];
    EXPECT_EQ(hello.offset_ms, 0u);
    EXPECT_EQ(hello.duration_ms, 200u) << "two chunks of 100 ms";
    EXPECT_FALSE(hello.waveform_peaks.empty());
    EXPECT_EQ(metadata.sound_cues[0].offset_ms, 200u) << "the insert follows Hello";
    EXPECT_EQ(metadata.sound_cues[0].duration_ms, 500u);
    // An overlay does not move the timeline on, so Rain and Bye share one offset, whereas the
    // inserted door pushed back what came after it.
    EXPECT_EQ(metadata.sound_cues[1].mode, StorySoundCueMode::Overlay);
    EXPECT_EQ(metadata.sound_cues[1].offset_ms, 10700u) << "after the capped pause";
    EXPECT_EQ(bye.offset_ms, 10700u) << "the overlay starts with the line's clip";

    const auto items = load_story_audio_items();
    ASSERT_TRUE(items) << items.error();
    // The library is searched by id through the projection, and the end check has to pass before
    // the entry is dereferenced.
    const auto entry = std::ranges::find(*items, std::string("r-two"), &StoryAudioItem::id);
    ASSERT_NE(entry, items->end());
    EXPECT_EQ(entry->kind, StoryAudioKind::StoryRender);
    EXPECT_EQ(entry->project_id, "tale");
    EXPECT_EQ(entry->title, "Night Train");
    EXPECT_EQ(entry->script_text, story.script_text);
    EXPECT_EQ(entry->line_instructions, story.line_instructions) << "unfiltered";
    EXPECT_EQ(entry->output_path, metadata.output_path);
    EXPECT_EQ(entry->clips_path, (test::project_dir(fixture, "tale") / "clips.json").string());
    EXPECT_EQ(entry->line_count, 2u);
    EXPECT_EQ(entry->cast_count, 2u);
    // The story ends with its longest sound, not its last clip: Rain has 48000 samples, so 10700 +
    // 2000 = 12700, while Bye is over at 10900.
    EXPECT_EQ(entry->duration_ms, 12700u) << "the overlay of 2 s outlasts Bye";
    EXPECT_GT(entry->generation_time_ms, 0u);
    EXPECT_GE(entry->created_at_ms, before);
    // The file clock has its own epoch and duration, so the write time is converted to system time
    // before it can be compared with created_at_ms.
    const auto written = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(std::filesystem::last_write_time(entry->output_path)));
    EXPECT_GE(entry->created_at_ms, unix_ms_at(written)) << "taken after the assembly";
    EXPECT_TRUE(entry->inline_prompt_used);
    // The script does contain square brackets, but sound tags do not count as expressions.
    EXPECT_FALSE(entry->expression_tags_used);

    const auto wav = audio_toolkit::WavReader::open_file(entry->output_path);
    ASSERT_TRUE(wav) << wav.error();
    EXPECT_EQ(wav->spec().sample_rate, 24000u);
    EXPECT_EQ(wav->spec().channels, 1u);
}

TEST(StoryRender, PartsPausesAndAVanishedSound) {
    test::StoryRenderFixture fixture;
    fixture.add_sound("door", "Old Door", "tale", 2400);
    auto story = request("r", "Ann: Hello [sound id=\"door\"] goodbye\nBob: Fine");
    story.pause_ms_between_lines = 0;
    const auto output = render_now(fixture, story);
    const auto metadata = project_metadata(fixture, "tale");
    ASSERT_EQ(metadata.clips.size(), 3u);
    EXPECT_TRUE(metadata.clips[0].id.starts_with("line-1-part-0-"));
    EXPECT_TRUE(metadata.clips[1].id.starts_with("line-1-part-2-")) << "the sound is part 1";
    EXPECT_TRUE(metadata.clips[2].id.starts_with("line-2-part-0-"));
    EXPECT_EQ(metadata.pause_ms_between_lines, 0u);
    EXPECT_EQ(metadata.clips[2].offset_ms, 500u) << "a pause of 0 between the lines";
    EXPECT_EQ(output.duration_ms, 700u) << "no pause after the last line";
    EXPECT_EQ(output.line_count, 2u);

    // The sound goes while line 1 is spoken, after validation found it.
    story.render_id = "r2";
    story.script_text = "Ann: Something new\nBob: [sound id=\"door\"] again";
    fixture.speech->on_call = [&](int) {
        std::filesystem::remove(fixture.stories() / "door-sound.wav");
    };
    const auto failed =
        run_story_render(*fixture.app, story, std::make_shared<std::atomic<bool>>(false));
    ASSERT_FALSE(failed);
    // The message names the sound by its library title, although the tag gives just the id. Its
    // wording also differs from the validation error for an unknown sound, which shows that the
    // render had got past that check.
    EXPECT_EQ(failed.error(), "Sound 'Old Door' file is missing.");
}

TEST(StoryRender, AFailedMetadataWriteLeavesNoStoryBehind) {
    test::StoryRenderFixture fixture;
    // A directory already stands where clips.json has to be written, so the write fails without
    // any change to permissions.
    std::filesystem::create_directories(test::project_dir(fixture, "tale") / "clips.json");
    const auto library = load_story_audio_items();
    ASSERT_TRUE(library);
    const auto failed = run_story_render(*fixture.app, request("r", "Ann: Hi"),
                                         std::make_shared<std::atomic<bool>>(false));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Failed to write story clip metadata: "))
        << failed.error();
    EXPECT_TRUE(story_files(fixture.stories()).empty());
    // The whole library is compared with its state before the render, so an entry added or altered
    // by the failed run would show.
    EXPECT_EQ(load_story_audio_items(), library);
}

}  // namespace
}  // namespace wim_dax::story_studio

namespace wim_dax::story_studio {
namespace {

TEST(StoryRender, RecordedSpeechChunksBecomeAudibleClips) {
    test::StoryRenderFixture fixture;
    fixture.speech->espeak = true;  // 16 kHz espeak-ng recordings, one per chunk
    fixture.speech->chunks = 2;
    const auto output = render_now(fixture, request("spoken", "Ann: Good evening\nBob: Hello"));
    const auto metadata = project_metadata(fixture, "tale");
    ASSERT_EQ(metadata.clips.size(), 2u);
    for (const auto& clip : metadata.clips) {
        EXPECT_GT(clip.duration_ms, 500u) << clip.text;
    }
    const auto samples = decode_rendered_audio(output.output_path, kStorySampleRate);
    ASSERT_TRUE(samples) << samples.error();
    // Tracks the largest absolute sample, because a file of the right length could still hold
    // nothing but zeros.
    float loudest = 0.0f;
    for (const float s : *samples) {
        loudest = std::max(loudest, std::fabs(s));
    }
    EXPECT_GT(loudest, 0.05f) << "not silent";
    // With no sound cues in the script, the story ends exactly where its last clip ends, with no
    // pause added.
    EXPECT_EQ(output.duration_ms, metadata.clips[1].offset_ms + metadata.clips[1].duration_ms);
}

}  // namespace
}  // namespace wim_dax::story_studio
