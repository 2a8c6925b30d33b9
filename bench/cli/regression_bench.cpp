// The regression run's own work per clip: the audio half of a 30-second 48 kHz stereo clip
// (read, down-mix, resample; no engine), and the word error rate of two 1,000-word texts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio_toolkit/wav_builder.h"
#include "cli/regression/regression_audio.h"
#include "cli/regression/regression_metrics.h"

namespace wim_dax::cli::regression {
namespace {

namespace fs = std::filesystem;

fs::path thirty_second_clip() {
    const fs::path path = fs::temp_directory_path() / "wim-dax-bench-regression-48k-stereo.wav";
    audio_toolkit::audio_test::WavBuilder wav{.channels = 2, .rate = 48000};
    const std::size_t frames = 30 * 48000;
    // A frame is two 16-bit samples, so 1,440,000 frames need 5,760,000 bytes.
    wav.data.reserve(frames * 4);
    for (std::size_t i = 0; i < frames; ++i) {
        // Both amplitudes fit in 16 bits. The channels carry different tones, about 440 Hz and 238
        // Hz, so the down-mix does not get two equal channels.
        const auto left = static_cast<std::int16_t>(12000 * std::sin(i * 0.0576));
        const auto right = static_cast<std::int16_t>(9000 * std::sin(i * 0.0311));
        wav.pcm16({left, right});
    }
    const auto bytes = wav.bytes();
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // path is handed back for reading.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

void BM_ClipAudio30s48kStereo(benchmark::State& state) {
    const fs::path clip = thirty_second_clip();
    for (auto _ : state) {
        auto samples = read_clip_samples(clip.string());
        // Mono at 16 kHz leaves a third of the 1,440,000 frames. The break, unlike a return, still
        // reaches the removal of the file.
        if (!samples || samples->size() != 30 * 16000) {
            state.SkipWithError("the clip did not read as 480,000 samples");
            break;
        }
        benchmark::DoNotOptimize(samples->data());
    }
    fs::remove(clip);
}
BENCHMARK(BM_ClipAudio30s48kStereo)->Unit(benchmark::kMillisecond);

std::string thousand_words(unsigned seed) {
    static const char* const kWords[] = {"the",      "Meeting", "moves",  "to",
                                         "Tuesday,", "and",     "we'll",  "send",
                                         "a",        "report",  "before", "noon."};
    std::string text;
    for (unsigned i = 0; i < 1000; ++i) {
        // Since 7 and 12 share no factor, the index visits all twelve words. Seed 1 shifts every
        // fifth position by three: at i = 5, seed 0 picks "noon." (35 % 12 = 11) and seed 1
        // "moves" (38 % 12 = 2), so 200 of the 1,000 words differ.
        text += kWords[(i * 7 + seed * (i % 5 == 0 ? 3 : 0)) % 12];
        text += ' ';
    }
    return text;
}

void BM_WordErrorRate1000Words(benchmark::State& state) {
    const std::string reference = thousand_words(0);
    const std::string hypothesis = thousand_words(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(word_error_rate(reference, hypothesis));
    }
}
BENCHMARK(BM_WordErrorRate1000Words)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::cli::regression
