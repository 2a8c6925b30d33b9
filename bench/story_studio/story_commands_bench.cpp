// A processed copy of a ten-minute 48 kHz library item, and one locked update of a library of
// 2,000 entries, as every star, rename and delete makes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/shell/app.h"
#include "story_studio/commands/story_processed_audio.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_audio_library.h"
#include "support/temp_home.h"

namespace wim_dax::story_studio {
namespace {

namespace fs = std::filesystem;

// Times two operations on the story library in a temporary home: making a processed copy of one
// long item, and changing one entry in a large index. Both write real WAV files first and then
// save an index whose entries point at them, so the index and the folder agree before the clock
// starts. The tone generator supplies the audio, and the entry builder the matching records.
std::vector<float> tone(std::size_t count, std::uint32_t rate) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = 0.4f * std::sin(static_cast<float>(i) * 440.0f / rate * 6.2831853f);
    }
    return samples;
}

// The index goes into the id, the title and the creation time, so entries made with different
// indexes have distinct ids and rising times. The duration and rate are taken on trust and have to
// match the file the caller wrote.
StoryAudioItem library_entry(const fs::path& path, int index, std::uint32_t duration_ms,
                             std::uint32_t rate) {
    return {.id = "story-" + std::to_string(index),
            .title = "Story " + std::to_string(index),
            .script_text = "Ann: Hello there.",
            .output_path = path.string(),
            .created_at_ms = 1700000000000 + index,
            .duration_ms = duration_ms,
            .line_count = 1,
            .sample_rate_hz = rate};
}

// Speed, output rate and effect of the copy; each copy is deleted before the next one.
void BM_ProcessTenMinuteItem(benchmark::State& state) {
    test::TempHome home;
    // Declared after the home, so the app is destroyed before the folder it works in.
    const auto app = shell::App::create({});
    const auto source = *stories_dir() / "long.wav";
    (void)write_story_wav(source, tone(600 * 48000, 48000), 48000);
    (void)save_story_audio_index({library_entry(source, 0, 600000, 48000)});
    // The id has to be that of the entry saved above, index 0. The arguments are speed in percent,
    // output rate and effect: {125, 44100, 1} asks for speed 1.25 at 44,100 Hz with the warm room.
    const ProcessStoryAudioRequest request{
        .id = "story-0",
        .playback_rate = static_cast<float>(state.range(0)) / 100.0f,
        .sample_rate_hz = static_cast<std::uint32_t>(state.range(1)),
        .audio_effect =
            state.range(2) != 0 ? StoryAudioEffectPreset::WarmRoom : StoryAudioEffectPreset::Clean};
    std::uint32_t duration = 0;
    for (auto _ : state) {
        auto copy = create_processed_story_audio(*app, request);
        if (!copy) {
            state.SkipWithError(copy.error().c_str());
            return;
        }
        duration = copy->duration_ms;
        state.PauseTiming();
        fs::remove(copy->output_path);
        (void)load_story_audio_items();  // drops the deleted copy from the index
        state.ResumeTiming();
    }
    // This is the length of the copy's audio, not the time it took to make.
    state.counters["copy_ms"] = duration;
}
BENCHMARK(BM_ProcessTenMinuteItem)
    ->Args({100, 48000, 0})
    ->Args({125, 44100, 1})
    ->Args({50, 24000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_LockedUpdateOf2000(benchmark::State& state) {
    test::TempHome home;
    const auto dir = *stories_dir();
    // 2,400 samples at 24,000 Hz last 0.1 s, which is the 100 ms each entry states. The same
    // samples serve all 2,000 files.
    const auto samples = tone(2400, 24000);
    StoryAudioItems items;
    for (int i = 0; i < 2000; ++i) {
        const auto path = dir / ("Story-" + std::to_string(i) + ".wav");
        (void)write_story_wav(path, samples, 24000);
        items.push_back(library_entry(path, i, 100, 24000));
    }
    (void)save_story_audio_index(items);
    std::size_t count = 0;
    for (auto _ : state) {
        auto changed = modify_story_audio_items([](StoryAudioItems& list) {
            // Flipping the flag makes every round a real change; setting it to a fixed value would
            // change nothing after the first. Index 1000 is in range because the library holds
            // 2,000 entries.
            list[1000].starred = !list[1000].starred;
            return std::expected<void, std::string>();
        });
        if (!changed) {
            state.SkipWithError(changed.error().c_str());
            return;
        }
        count = changed->size();
    }
    state.counters["entries"] = static_cast<double>(count);
}
BENCHMARK(BM_LockedUpdateOf2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::story_studio
