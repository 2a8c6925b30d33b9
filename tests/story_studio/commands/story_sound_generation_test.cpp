#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tasks/task_runtime.h"
#include "sound_stand_in.h"
#include "story_commands_fixture.h"
#include "story_studio/commands/story_sound_generation.h"
#include "support/file_bytes.h"
#include "support/median_time.h"

namespace wim_dax::story_studio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Generated = std::expected<StoryAudioItem, std::string>;

class StorySoundGeneration : public test::StoryCommandsTest {
protected:
    void SetUp() override {
        StoryCommandsTest::SetUp();
        // The app holds the task runtime before the first sound is asked for, so each test can
        // start a generation at once.
        app_->manage(std::make_shared<tasks::TaskRuntime>());
        test::install_sound_stand_in();
    }

    // The title is empty on purpose: the filed title is then made from the prompt, which the tests
    // check.
    static GenerateStorySoundRequest sound(std::string id, std::string prompt) {
        return {.render_id = std::move(id),
                .title = "",
                .prompt = std::move(prompt),
                .model_id = "stable-audio-3-small-sfx",
                .mode = StorySoundMode::Sfx,
                .duration_seconds = 2,
                .seed = 42};
    }

    Generated generate(const GenerateStorySoundRequest& request) {
        return spawn_story_sound_generation(app_, request);
    }

    // The request is copied into the task, so the caller's temporary may end first. A future from
    // std::async waits in its destructor, so a test that stops early still waits for its
    // generation to end.
    std::future<Generated> generate_later(GenerateStorySoundRequest request) {
        return std::async(std::launch::async, [this, request] { return generate(request); });
    }

    // An index that cannot be loaded counts as 0.
    std::size_t filed() const {
        const auto items = load_story_audio_items();
        return items ? items->size() : 0;
    }
};

TEST_F(StorySoundGeneration, FilesADescribedSound) {
    auto request = sound("door-1", "  door creak ");
    request.project_id = "My Project!";
    const auto made = generate(request);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->id, "door-1");
    EXPECT_EQ(made->kind, StoryAudioKind::Sound);
    // The blanks around the prompt are gone, and the seed that was used is part of the text.
    EXPECT_EQ(made->script_text, "SFX prompt (seed 42): door creak");
    EXPECT_EQ(made->title, "SFX - door creak");
    // The space and the exclamation mark are dropped from the project id; the letters keep their
    // case.
    EXPECT_EQ(made->project_id, std::optional<std::string>("MyProject"));
    EXPECT_TRUE(made->inline_prompt_used);
    EXPECT_EQ(made->audio_effect, StoryAudioEffectPreset::Clean);
    EXPECT_EQ(made->sound_mode, std::optional(StorySoundMode::Sfx));
    EXPECT_EQ(made->source_model_id, std::optional<std::string>("stable-audio-3-small-sfx"));
    EXPECT_EQ(made->sample_rate_hz, 44100u);
    EXPECT_EQ(made->duration_ms, 2000u);
    EXPECT_TRUE(fs::exists(made->output_path));
    EXPECT_EQ(events_->count("story-audio-updated"), 1u);

    struct Case {
        std::uint32_t seconds;
        std::uint32_t duration_ms;
        std::string title;
        std::string prompt;
    };
    for (const auto& c :
         std::vector<Case>{{0, 1000, "SFX - one two three four five six seven eight",
                            "one two  three\tfour five six seven eight nine ten"},
                           {90, 15000, "SFX - wind", "wind"}}) {
        auto longer = sound("len-" + std::to_string(c.seconds), c.prompt);
        longer.duration_seconds = c.seconds;
        // Without a seed in the request the test cannot know the number used, so below it compares
        // only the text in front of it.
        longer.seed.reset();
        const auto got = generate(longer);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->duration_ms, c.duration_ms);
        EXPECT_EQ(got->title, c.title);
        EXPECT_TRUE(got->script_text.starts_with("SFX prompt (seed ")) << got->script_text;
        EXPECT_FALSE(got->project_id);
    }
    // The sounds are door-1, len-0 and len-90.
    EXPECT_EQ(filed(), 3u);
}

TEST_F(StorySoundGeneration, RefusalsComeBeforeTheChild) {
    const std::vector<std::string> models{"stable-audio-3-small-sfx", "stable-audio-3-small-music",
                                          "audioldm2", "audioldm2-music", "musicgen-small"};
    // The mode is checked before the installation: musicgen-small is refused here for Song, and
    // further down, with a mode it supports, for not being installed.
    for (const auto& model : models) {
        auto request = sound("s", "door");
        request.model_id = model;
        request.mode = StorySoundMode::Song;
        const auto refused = generate(request);
        ASSERT_FALSE(refused) << model;
        EXPECT_TRUE(refused.error().ends_with(" does not support Song generation."))
            << refused.error();
    }
    auto song = sound("s", "door");
    song.mode = StorySoundMode::Song;
    EXPECT_EQ(generate(song).error(), "Stable Audio 3 Small SFX does not support Song generation.");

    // The prompt is checked before the model, since the unknown model here is not what the error
    // names. The ideographic space U+3000 counts as blank too.
    auto blank = sound("b", " \t\u3000 ");
    blank.model_id = "no-such-model";
    EXPECT_EQ(generate(blank).error(), "Describe the sound before generating.");
    auto unknown = sound("u", "door");
    unknown.model_id = "no-such-model";
    EXPECT_EQ(generate(unknown).error(), "Unknown creative audio model: no-such-model");
    auto not_installed = sound("m", "tune");
    not_installed.model_id = "musicgen-small";
    // Music is a mode this model supports, so the request gets past the mode check and reaches the
    // installation check.
    not_installed.mode = StorySoundMode::Music;
    EXPECT_EQ(generate(not_installed).error(),
              "MusicGen Small is not installed yet. Download it from Creative Audio Models first.");

    // These two prompts do start the child: one ends without a WAV file, the other fails.
    EXPECT_EQ(generate(sound("n", "nothing")).error(),
              "Stable Audio 3 Small SFX finished without creating an output WAV.");
    EXPECT_FALSE(generate(sound("f", "fail")).has_value());
    const auto runtime = *core::creative_audio_models_dir() / "runtime" / "stable-audio-3-mlx";
    // This has to stay the last case, since the calls above need the interpreter that is removed
    // here.
    fs::remove(runtime / ".venv/bin/python");
    EXPECT_EQ(generate(sound("p", "door")).error(),
              "Stable Audio 3 is not installed yet. Download a Creative Audio model first.");
    EXPECT_EQ(filed(), 0u);
    EXPECT_EQ(events_->count("story-audio-updated"), 0u);
}

TEST_F(StorySoundGeneration, CancelStopsTheChildOfItsOwnJob) {
    cancel_story_sound_generation("nobody");  // nothing runs: changes nothing

    int run = 0;
    const auto median = wim_dax::test::median_of_three("cancel times", [&] {
        // Each run has its own prompt, so the look for a running child cannot find the one of an
        // earlier run.
        const std::string prompt = "sleep long " + std::to_string(++run);
        auto sleeping = generate_later(sound("job", prompt));
        // The cancel must wait for the child. Sent earlier, it could find no job under this id and
        // change nothing.
        EXPECT_TRUE(test::child_running(prompt));
        // The clock starts only once the child runs, so its start-up time is not measured.
        const auto asked = std::chrono::steady_clock::now();
        cancel_story_sound_generation("job");
        EXPECT_EQ(sleeping.wait_for(20s), std::future_status::ready);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - asked);
        const auto result = sleeping.get();
        // error() may only be read when there is no value, so a job that wrongly succeeded is
        // turned into a text that fails the comparison.
        EXPECT_EQ(result ? std::string("no error") : result.error(),
                  "Sound generation was cancelled.");
        // No waiting time is given: the child has to be gone by the time the result is handed out.
        EXPECT_FALSE(test::child_running(prompt, 0s)) << "no child left";
        return took;
    });
    EXPECT_LT(median, 3s) << "a hang guard: the child sleeps long";
    EXPECT_EQ(filed(), 0u);
    EXPECT_EQ(events_->count("story-audio-updated"), 0u);

    // Two jobs under one id: the first ends on its own, the second can still be stopped.
    auto first = generate_later(sound("twin", "slow one"));
    // The first child must be seen before the second job starts, which fixes which of the two took
    // the id first.
    ASSERT_TRUE(test::child_running("slow one"));
    auto second = generate_later(sound("twin", "sleep again"));
    ASSERT_TRUE(test::child_running("sleep again"));
    ASSERT_EQ(first.wait_for(30s), std::future_status::ready);
    const auto finished = first.get();
    ASSERT_TRUE(finished) << finished.error();
    // The end of the first job must not have taken the second job's cancel entry with it, although
    // both share the id.
    cancel_story_sound_generation("twin");
    ASSERT_EQ(second.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(second.get().error(), "Sound generation was cancelled.");
    // Only the first twin is filed.
    EXPECT_EQ(filed(), 1u);
}

// The cancel comes after the child wrote its file and ended, while the generator still waits
// on its output: the file goes and the job ends as any stopped one.
TEST_F(StorySoundGeneration, ACancelAfterTheChildEndedDeletesItsFile) {
    // Searches the whole stories tree, so a file left in any subfolder is counted. Each match adds
    // 1, as true converts to 1.
    const auto wavs = [&] {
        std::size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(stories_)) {
            count += entry.path().extension() == ".wav";
        }
        return count;
    };
    auto late = generate_later(sound("late", "late bell"));
    // Both conditions are needed before the cancel: the holder still keeps the output open, and
    // the child itself has gone.
    ASSERT_TRUE(test::late_holder_running());
    ASSERT_TRUE(test::child_gone("late bell"));
    EXPECT_EQ(wavs(), 1u) << "the child wrote its file";
    cancel_story_sound_generation("late");
    // The release has to follow the cancel. Released first, the job could finish as a normal one
    // and be filed.
    wim_dax::test::write_file(test::sound_stand_in_dir() / "late-release", "");
    ASSERT_EQ(late.wait_for(30s), std::future_status::ready);
    const auto result = late.get();
    EXPECT_EQ(result ? std::string("no error") : result.error(), "Sound generation was cancelled.");
    EXPECT_EQ(wavs(), 0u);
    EXPECT_EQ(filed(), 0u);
    EXPECT_EQ(events_->count("story-audio-updated"), 0u);
    // The holder process must be gone as well, so that it does not run on after the test.
    EXPECT_TRUE(test::late_holder_running(false));
}

}  // namespace
}  // namespace wim_dax::story_studio
