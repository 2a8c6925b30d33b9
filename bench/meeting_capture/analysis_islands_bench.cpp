// The islands of one full five-minute block of a track with speech every 20 seconds (the block
// in the middle of the track, reached by a seek, with every island file written and deleted),
// and the search for sound over a whole window of 4,832,000 samples.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "meeting_capture/analysis_islands.h"
#include "meeting_capture/meeting_mix.h"
#include "meeting_capture/track_writer.h"
#include "support/speech_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::meeting_capture {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTrackFrames = 16'000 * 60 * 15;  // three blocks
constexpr std::size_t kSpeechEvery = 16'000 * 20;

std::vector<float> track_with_speech() {
    const auto speech = test::speech_samples("Let us move the launch to Thursday and ask Dana.");
    std::vector<float> samples(kTrackFrames, 0.0F);
    for (std::size_t at = 0; at + speech.size() < samples.size(); at += kSpeechEvery) {
        std::copy(speech.begin(), speech.end(), samples.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return samples;
}

void write_track(const fs::path& path, const std::vector<float>& samples) {
    auto writer = open_track_writer(path);
    if (!writer || !append_track_samples(*writer, samples, 0, kTrackSampleRate, 1) ||
        !finish_track(std::move(*writer), samples.size())) {
        throw std::runtime_error("the track could not be written");
    }
}

void BM_IslandsOfAFullBlock(benchmark::State& state) {
    wim_dax::test::TempHome home;
    const auto track = home.root() / "system.wav";
    write_track(track, track_with_speech());
    std::size_t islands = 0;
    for (auto _ : state) {
        auto exported = export_analysis_islands(track, 300'000);
        if (!exported || exported->empty()) {
            throw std::runtime_error(exported ? "no islands" : exported.error());
        }
        islands = exported->size();
    }
    state.counters["islands"] = static_cast<double>(islands);
}
BENCHMARK(BM_IslandsOfAFullBlock)->Unit(benchmark::kMillisecond);

void BM_ActiveRangesOfAWindow(benchmark::State& state) {
    const auto speech = track_with_speech();
    std::vector<std::int16_t> window(4'832'000);
    for (std::size_t i = 0; i < window.size(); ++i) {
        window[i] = static_cast<std::int16_t>(speech[i] * 32767.0F);
    }
    std::size_t ranges = 0;
    for (auto _ : state) {
        ranges = find_active_ranges(window).size();
        benchmark::DoNotOptimize(ranges);
    }
    state.counters["ranges"] = static_cast<double>(ranges);
}
BENCHMARK(BM_ActiveRangesOfAWindow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::meeting_capture
