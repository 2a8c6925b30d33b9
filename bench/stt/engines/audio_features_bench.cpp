// Feature extraction of the SenseVoice and GigaAM engines on 10 s of speech, on one thread.
#include <benchmark/benchmark.h>

#include <vector>

#include "stt/engines/lfr.h"
#include "stt/engines/mel_features.h"
#include "support/speech_fixture.h"

namespace {

namespace engines = wim_dax::stt::engines;

// Ten seconds of 16 kHz speech: one recording repeated.
std::vector<float> ten_seconds_of_speech() {
    const auto speech = wim_dax::test::speech_samples(
        "The quick brown fox jumps over the lazy dog while the band plays on.");
    std::vector<float> samples;
    // Whole copies are appended, so the length may pass 160000 (16000 a second for 10 s); the
    // recording must not be empty, or the loop would never end.
    while (samples.size() < 160000) {
        samples.insert(samples.end(), speech.begin(), speech.end());
    }
    // Cuts the last copy short: a recording of 50000 samples grows to 200000 in four copies, then
    // loses 40000.
    samples.resize(160000);
    return samples;
}

void BM_SenseVoiceFeatures(benchmark::State& state) {
    const auto samples = ten_seconds_of_speech();
    const auto config = engines::sense_voice_mel_config(false);
    // One entry per value of a stacked frame: 7 frames of 80 mel values make 560, so this size is
    // tied to the 7 given to apply_lfr.
    const std::vector<float> neg_mean(560, -10.0f);
    const std::vector<float> inv_stddev(560, 0.2f);
    for (auto _ : state) {
        const auto fbank = engines::compute_mel_features(samples, config);
        // Rebuilt on each pass because apply_cmvn changes it in place; reusing it would normalise
        // twice.
        auto stacked = engines::apply_lfr(fbank, 7, 6);
        engines::apply_cmvn(stacked, neg_mean, inv_stddev);
        benchmark::DoNotOptimize(stacked.values.data());
    }
}
BENCHMARK(BM_SenseVoiceFeatures)->Unit(benchmark::kMillisecond);

void BM_GigaAMFeatures(benchmark::State& state) {
    const auto samples = ten_seconds_of_speech();
    const auto config = engines::gigaam_mel_config();
    for (auto _ : state) {
        const auto mel = engines::compute_mel_features(samples, config);
        // Keeps the optimiser from dropping the otherwise unused result.
        benchmark::DoNotOptimize(mel.values.data());
    }
}
BENCHMARK(BM_GigaAMFeatures)->Unit(benchmark::kMillisecond);

}  // namespace
