// Cost of one 32 ms window of the Silero voice-activity model on one thread.
#include <benchmark/benchmark.h>
#include <onnxruntime_cxx_api.h>

#include <array>
#include <vector>

#include "support/fixture_cache.h"
#include "support/speech_fixture.h"

namespace {

void BM_SileroWindow(benchmark::State& state) {
    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "silero-bench");
    Ort::SessionOptions options;
    // Keeps the operators on the calling thread, so the time does not depend on the number of
    // cores.
    options.SetIntraOpNumThreads(1);
    Ort::Session session(env, wim_dax::test::resource_path("models/silero_vad_v4.onnx").c_str(),
                         options);
    auto audio = wim_dax::test::speech_samples("benchmark speech");
    // 512 samples at 16 kHz are 32 ms; the length must match window_shape.
    audio.resize(512);
    // 2 * 1 * 64 = 128 values, as state_shape says. The outputs "hn" and "cn" are not copied back
    // into h and c, so every iteration starts from the same zero state and does the same work.
    std::vector<float> h(128, 0.0f);
    std::vector<float> c(128, 0.0f);
    int64_t sr = 16000;
    const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    const std::array<int64_t, 2> window_shape{1, 512};
    const std::array<int64_t, 3> state_shape{2, 1, 64};
    // Run pairs names with tensors by position, so this order must match the `inputs` array.
    const char* input_names[] = {"input", "sr", "h", "c"};
    const char* output_names[] = {"output", "hn", "cn"};
    for (auto _ : state) {
        // The tensors wrap these buffers without copying, so audio, sr, h and c must outlive the
        // Run call. The null shape with zero dimensions makes "sr" a scalar.
        std::array<Ort::Value, 4> inputs{
            Ort::Value::CreateTensor<float>(memory, audio.data(), audio.size(), window_shape.data(),
                                            window_shape.size()),
            Ort::Value::CreateTensor<int64_t>(memory, &sr, 1, nullptr, 0),
            Ort::Value::CreateTensor<float>(memory, h.data(), h.size(), state_shape.data(),
                                            state_shape.size()),
            Ort::Value::CreateTensor<float>(memory, c.data(), c.size(), state_shape.data(),
                                            state_shape.size()),
        };
        auto outputs = session.Run(Ort::RunOptions{nullptr}, input_names, inputs.data(),
                                   inputs.size(), output_names, 3);
        benchmark::DoNotOptimize(outputs[0].GetTensorData<float>()[0]);
    }
}
BENCHMARK(BM_SileroWindow);

}  // namespace
