// A story rendered with the app's own speech: the speech manager the app creates, its chunk
// rendering and real espeak-ng.
#include <cmath>

#include <gtest/gtest.h>

#include "app/speech_output_setup.h"
#include "audio_toolkit/wav_reader.h"
#include "settings/settings_copy.h"
#include "settings/settings_types.h"
#include "story_studio/story_render_fixture.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
namespace story = story_studio;

// Whether the WAV holds a sample louder than a whisper.
bool is_audible(const fs::path& path) {
    auto reader = audio_toolkit::WavReader::open_file(path);
    // The check is non-fatal because a fatal gtest assertion cannot be used in a function that
    // returns a value; the return below keeps the failed reader from being dereferenced.
    EXPECT_TRUE(reader) << path;
    if (!reader) {
        return false;
    }
    const bool floats = reader->spec().format == audio_toolkit::WavSampleFormat::Float;
    // Integer samples are scaled to the range -1 to 1: at 16 bits full scale is 32768, so 1638
    // (0.04999) still counts as silence and 1639 (0.05002) is audible. Float samples are compared
    // as they are.
    const float full_scale = static_cast<float>(1u << (reader->spec().bits_per_sample - 1));
    // The index only counts; each pass reads the next sample, and a failed read counts as silence.
    for (std::uint32_t i = 0; i < reader->total_samples(); ++i) {
        const auto sample = floats
                                ? reader->read_float().value_or(0.0f)
                                : static_cast<float>(reader->read_int().value_or(0)) / full_scale;
        if (std::abs(sample) > 0.05f) {
            return true;
        }
    }
    return false;
}

TEST(StoryRenderSpeech, TheAppsSpeechManagerSpeaksAStoryOnceAndItsSecondRenderReusesIt) {
    story::test::StoryRenderFixture fixture(false);
    fixture.app->manage(
        create_speech_manager(fixture.app, *settings::read_copy(*fixture.settings)));
    fixture.app->manage(story_speech(fixture.app));
    std::vector<settings::TtsVoicePreset> voices;
    for (auto [id, voice] : {std::pair{"p-ann", "en-us"}, std::pair{"p-bob", "en-gb"}}) {
        auto preset = story::test::preset(id, voice);
        preset.provider_id = "system_builtin";  // the system voice, espeak-ng here
        voices.push_back(std::move(preset));
    }
    fixture.set_presets(std::move(voices));
    // One line per speaker, hence the two clips expected below.
    const std::string script = "Ann: Good evening.\nBob: The train is late.";

    const auto first = story::test::render_now(fixture, story::test::request("r-1", script));
    EXPECT_TRUE(is_audible(first.output_path)) << "the story is silent";
    EXPECT_EQ(audio_toolkit::WavReader::open_file(first.output_path)->spec().sample_rate, 24000u);
    const auto spoken = story::test::project_metadata(fixture, "tale");
    // Fatal, since the loops below index two clips and two write times.
    ASSERT_EQ(spoken.clips.size(), 2u);
    std::vector<fs::file_time_type> written;
    for (const auto& clip : spoken.clips) {
        EXPECT_GT(clip.duration_ms, 0u) << clip.file_path;
        // Taken before the second render, which could write to the same paths.
        written.push_back(fs::last_write_time(clip.file_path));
    }

    // Same script under a new request id, so a finished first request cannot stand in for this one
    // by its id.
    story::test::render_now(fixture, story::test::request("r-2", script));
    const auto reused = story::test::project_metadata(fixture, "tale");
    ASSERT_EQ(reused.clips.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(reused.clips[i].file_path, spoken.clips[i].file_path) << "clip " << i;
        EXPECT_EQ(reused.clips[i].duration_ms, spoken.clips[i].duration_ms);
        // Speaking the same line again could give the same path and duration, so the unchanged
        // write time is what shows that the file was left alone.
        EXPECT_EQ(fs::last_write_time(reused.clips[i].file_path), written[i])
            << "clip " << i << " was spoken again";
    }
}

}  // namespace
}  // namespace wim_dax::app
