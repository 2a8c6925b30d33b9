// A ten-minute story mixed with the warm room, and a library of 500 stories loaded, as every
// render and every list does.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "story_studio/story_assembly.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_audio_library.h"
#include "support/temp_home.h"

namespace wim_dax::story_studio {
namespace {

// Times the mixing of a long story from many short clips, and the loading of a library index with
// hundreds of entries. Both first write their WAV files into a temporary home, outside the timed
// loop. The assembly bench describes the story as an ordered list of audio and pause items and
// mixes that same list in each round; the library bench saves its index once and then only reads
// it.
std::vector<float> tone(std::size_t count, float frequency) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = 0.4f * std::sin(static_cast<float>(i) * frequency / 24000.0f * 6.2831853f);
    }
    return samples;
}

void BM_AssembleTenMinuteStory(benchmark::State& state) {
    test::TempHome home;
    const auto dir = home.root() / "story";
    std::filesystem::create_directories(dir);
    std::vector<StoryAssemblyItem> items;
    for (int clip = 0; clip < 300; ++clip) {
        // Every thirtieth clip, from clip 0 to clip 270, has a 5 s cue placed before it, ten in
        // all. The cues are marked as not advancing, so the length comes from the clips and
        // pauses: 300 times 2,150 ms is 645,000 ms.
        if (clip % 30 == 0) {
            const auto cue = dir / ("cue-" + std::to_string(clip) + ".wav");
            (void)write_story_wav(cue, tone(5 * 24000, 110.0f), 24000);
            items.push_back(StoryAssemblyAudio{.files = {cue},
                                               .cue = StoryAssemblyCue{"cue", "Cue", cue, true},
                                               .advance = false});
        }
        // Each clip has its own pitch, from 220 to 519 Hz, so no two files hold the same audio.
        const auto path = dir / ("clip-" + std::to_string(clip) + ".wav");
        (void)write_story_wav(path, tone(2 * 24000, 220.0f + static_cast<float>(clip)), 24000);
        items.push_back(
            StoryAssemblyAudio{.clip_index = static_cast<std::uint64_t>(clip), .files = {path}});
        items.push_back(StoryAssemblyPause{150});
    }
    // Never set, so each assembly runs to its end.
    const std::atomic<bool> cancel{false};
    std::uint32_t duration = 0;
    for (auto _ : state) {
        auto result = assemble_story_render(items, dir / "story.wav", cancel,
                                            StoryAudioEffectPreset::WarmRoom);
        if (!result) {
            state.SkipWithError(result.error().c_str());
            return;
        }
        duration = result->duration_ms;
    }
    // The length of the mixed story, not the time spent on it.
    state.counters["story_ms"] = duration;
}
BENCHMARK(BM_AssembleTenMinuteStory)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadLibraryOf500(benchmark::State& state) {
    test::TempHome home;
    const auto dir = stories_dir();
    StoryAudioItems items;
    for (int i = 0; i < 500; ++i) {
        // Every entry gets a real file, because loading drops entries whose file is gone.
        const auto path = *dir / ("Story-" + std::to_string(i) + ".wav");
        (void)write_story_wav(path, tone(2400, 440.0f), 24000);
        items.push_back({.id = "story-" + std::to_string(i),
                         .title = "Story " + std::to_string(i),
                         .script_text = "Ann: Hello there.\nBob: [sound id=\"door\"] Come in.",
                         .line_instructions = {{1, "warm"}},
                         .output_path = path.string(),
                         .created_at_ms = 1700000000000 + i,
                         .duration_ms = 100,
                         .line_count = 2,
                         .starred = i % 7 == 0});
    }
    (void)save_story_audio_index(items);
    std::size_t count = 0;
    for (auto _ : state) {
        auto loaded = load_story_audio_items();
        if (!loaded) {
            state.SkipWithError(loaded.error().c_str());
            return;
        }
        count = loaded->size();
    }
    // Reported so that a load that lost entries shows up as a number below 500.
    state.counters["entries"] = static_cast<double>(count);
}
BENCHMARK(BM_LoadLibraryOf500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::story_studio
