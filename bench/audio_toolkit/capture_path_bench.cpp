// One second of 44.1 kHz speech through the whole capture path: level meter, conversion to
// 16 kHz frames (with and without the live enhancer), gain and speech gate with the real
// voice-activity model. The "realtime" counter is seconds of audio per second of work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

#include "audio_toolkit/capture_path.h"
#include "audio_toolkit/vad_smoother.h"
#include "support/fixture_cache.h"
#include "support/speech_fixture.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kChunk = 441;  // 10 ms device buffers

// Unwraps a result or throws its error text. The value is moved out, so types that cannot be
// copied work too.
template <typename T>
T checked(std::expected<T, std::string> value) {
    if (!value) {
        throw std::runtime_error(value.error());
    }
    return std::move(*value);
}

std::vector<float> one_second_of_speech() {
    auto audio = test::speech_samples("The quick brown fox jumps over the lazy dog.",
                                      {.sample_rate = static_cast<int>(kRate)});
    // Cuts or zero-pads the speech to exactly 44,100 samples, which is what lets one iteration
    // count as one second of audio.
    audio.resize(kRate);
    return audio;
}

void BM_CapturePath(benchmark::State& state) {
    const bool enhance = state.range(0) != 0;
    const auto audio = one_second_of_speech();
    auto gate = checked(build_voice_activity_gate(test::resource_path("models/silero_vad_v4.onnx"),
                                                  AcousticProfile::Normal));
    std::optional<LiveEnhancer> enhancer;
    if (enhance) {
        enhancer = checked(LiveEnhancer::create(kRate, 16000, EnhancementModel::Rnnoise));
    }
    std::size_t level_vectors = 0;
    // Frames of 30 ms at 16 kHz hold 480 samples. The level callback captures its counter by
    // reference, so the counter is declared first and outlives the path.
    CapturePath path({.capture_rate = kRate,
                      .resampler = checked(FramingResampler::create(
                          kRate, 16000, std::chrono::milliseconds(30), 1024)),
                      .enhancer = std::move(enhancer),
                      .tuning = capture_tuning(AcousticProfile::Normal),
                      .voice_detector = std::make_shared<SharedVoiceDetector>(std::move(gate)),
                      .level_callback = [&](std::vector<float>) { ++level_vectors; }});
    // Chunks go straight to push_chunk() and none through this channel, so stop() is handed an
    // empty queue.
    auto [sender, queued] = make_channel<std::vector<float>>();

    std::size_t kept = 0;
    for (auto _ : state) {
        path.start();
        for (std::size_t at = 0; at < audio.size(); at += kChunk) {
            // 44,100 samples make exactly 100 chunks of 441; the minimum keeps the last span in
            // bounds should the length stop being a multiple.
            path.push_chunk(std::span(audio).subspan(at, std::min(kChunk, audio.size() - at)),
                            std::chrono::steady_clock::now());
        }
        kept = path.stop(queued).size();
        benchmark::DoNotOptimize(kept);
    }
    // Iterations divided by elapsed wall time: 50 iterations in half a second would read 100.
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The count from the last iteration, not a sum.
    state.counters["kept_samples"] = static_cast<double>(kept);
    state.SetLabel(enhance ? "enhanced" : "plain");
}
BENCHMARK(BM_CapturePath)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace wim_dax::audio_toolkit
