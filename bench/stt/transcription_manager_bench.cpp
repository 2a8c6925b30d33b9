// The manager's own cost per transcription with an engine that costs nothing, and the real-time
// factor of the pocketsphinx recogniser on ten seconds of speech.
#include <benchmark/benchmark.h>

#include <chrono>

#include "settings/field/selected_model.h"
#include "stt/manager_harness.h"
#include "support/speech_fixture.h"

namespace wim_dax::stt {
namespace {

// Ignores the samples and parameters and answers with a fixed text and no segments, so what the
// loop times is the manager's work around the engine. ZeroLoader hands it out.
class ZeroWhisper : public WhisperRunner {
public:
    EngineResult transcribe(std::span<const float>,
                            const engines::whisper::WhisperInferenceParams&) override {
        return engines::TranscriptionResult{.text = "ok", .segments = {}};
    }
};

// Only load_whisper yields a runner. The other two loads return an error, so the model selected in
// the harness settings has to be one the manager loads through load_whisper.
class ZeroLoader : public EngineLoader {
public:
    LoadResult<WhisperRunner> load_whisper(const std::filesystem::path&,
                                           const engines::whisper::WhisperLoadParams&) override {
        return std::make_unique<ZeroWhisper>();
    }
    LoadResult<SenseVoiceRunner> load_sense_voice(const std::filesystem::path&) override {
        return std::unexpected(engines::EngineError::other("not used"));
    }
    LoadResult<SampleRunner> load_sample_engine(models::EngineType,
                                                const std::filesystem::path&) override {
        return std::unexpected(engines::EngineError::other("not used"));
    }
};

void BM_TranscribeWithZeroCostEngine(benchmark::State& state) {
    testing::ManagerHarness h;
    auto options = h.options();
    // Both options are set before create, which gets the finished options.
    options.engine_loader = std::make_shared<ZeroLoader>();
    options.clock = system_manager_clock();
    auto manager = *TranscriptionManager::create(options);
    const auto settings = h.current();
    const auto samples = testing::samples_of(16'000);
    // The load happens before the timed loop, so its cost is not in the result. A failed load
    // skips the benchmark instead of timing calls without a model.
    if (!manager.load_model(settings::field::selected_model(*settings))) {
        state.SkipWithError("the model did not load");
        return;
    }
    for (auto _ : state) {
        auto result = manager.transcribe(samples, *settings, std::nullopt);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_TranscribeWithZeroCostEngine)->Unit(benchmark::kMicrosecond);

void BM_PocketsphinxRealTimeFactor(benchmark::State& state) {
    auto recognizer = platform_apple_speech();
    if (!recognizer->available()) {
        state.SkipWithError("pocketsphinx or its model is missing");
        return;
    }
    auto speech = test::speech_samples(
        "the quick brown fox jumps over the lazy dog while the small cat sleeps on the warm "
        "mat and the children play in the garden until the sun goes down");
    // The resize cuts longer speech or pads shorter speech with silence. At 16 kHz, 160,000
    // samples are exactly the 10.0 s that the real-time factor divides by. The untimed call then
    // keeps the model load out of the first iteration.
    speech.resize(160'000, 0.0f);                               // ten seconds
    (void)recognizer->transcribe(false, speech, std::nullopt);  // loads the model
    // Summed by hand because the factor below needs the total seconds as a plain number.
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = recognizer->transcribe(false, speech, std::nullopt);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(result);
    }
    // Recognition time per second of audio: 6 s spent over 3 iterations gives 6 / (10 * 3) = 0.2,
    // and a value below 1 is faster than real time.
    state.counters["real_time_factor"] = seconds / (10.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PocketsphinxRealTimeFactor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace wim_dax::stt
