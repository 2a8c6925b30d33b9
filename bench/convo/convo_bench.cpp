// Narrowing a large files context to its passages, and turning a minute of 48 kHz stereo
// capture into the stop's WAV answer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "convo/audio_capture.h"
#include "convo/context_retrieval.h"

namespace wim_dax::convo {
namespace {

std::vector<ConvoContextItem> fifty_items_of_ten_kilobytes() {
    std::vector<ConvoContextItem> items;
    for (int i = 0; i < 50; ++i) {
        std::string content;
        for (int p = 0; content.size() < 10000; ++p) {
            content += "paragraph " + std::to_string(p) + " of file " + std::to_string(i) +
                       " talks about shortcuts, microphones and the overlay position\n\n";
        }
        content.resize(10000);
        ConvoContextItem item{.label = "file" + std::to_string(i) + ".txt", .content = content};
        item.char_count = content.size();
        items.push_back(std::move(item));
    }
    return items;
}

void BM_ContextRetrieval(benchmark::State& state) {
    const auto items = fifty_items_of_ten_kilobytes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            files_context_pieces(items, "Where is the overlay position of file 7?"));
    }
}
BENCHMARK(BM_ContextRetrieval)->Unit(benchmark::kMillisecond);

// The stop's work on the samples: the mixed-down minute at the device rate, resampled and
// written as the WAV answer.
void BM_MinuteOfCaptureToWav(benchmark::State& state) {
    std::vector<float> mono(48000 * 60);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = 0.5f * std::sin(static_cast<float>(i) * 0.01f);
    }
    for (auto _ : state) {
        const auto resampled = resample_capture_to_16k(mono, 48000);
        benchmark::DoNotOptimize(capture_wav_bytes(resampled));
    }
}
BENCHMARK(BM_MinuteOfCaptureToWav)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::convo
