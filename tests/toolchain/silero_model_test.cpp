// The Silero voice-activity model from the set-up, run through ONNX Runtime on real speech.
#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture_cache.h"
#include "support/speech_fixture.h"

namespace wim_dax::test {
namespace {

// Used both as the rate told to the model and as the length of the silent clip, which is therefore
// one second.
constexpr int kSampleRate = 16000;
constexpr size_t kWindow = 512;

// Speech probability of each 512-sample window, carrying the recurrent state across windows.
std::vector<float> speech_probabilities(Ort::Session& session, std::span<const float> audio) {
    // Tensors made with this memory info wrap the caller's buffers without copying, so those
    // buffers must stay alive and in place until Run returns.
    const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    std::vector<float> h(2 * 64, 0.0f);
    std::vector<float> c(2 * 64, 0.0f);
    int64_t sr = kSampleRate;
    const std::array<int64_t, 3> state_shape{2, 1, 64};
    const std::array<int64_t, 2> window_shape{1, static_cast<int64_t>(kWindow)};
    const char* input_names[] = {"input", "sr", "h", "c"};
    const char* output_names[] = {"output", "hn", "cn"};

    std::vector<float> probabilities;
    std::vector<float> window(kWindow);
    // A tail shorter than a window is dropped, and audio under 512 samples gives an empty result.
    for (size_t start = 0; start + kWindow <= audio.size(); start += kWindow) {
        std::copy_n(audio.begin() + static_cast<std::ptrdiff_t>(start), kWindow, window.begin());
        // The rate is a scalar, hence the null shape with zero dimensions. The state shape of 2 x
        // 1 x 64 must equal the 128 floats in each state buffer.
        std::array<Ort::Value, 4> inputs{
            Ort::Value::CreateTensor<float>(memory, window.data(), window.size(),
                                            window_shape.data(), window_shape.size()),
            Ort::Value::CreateTensor<int64_t>(memory, &sr, 1, nullptr, 0),
            Ort::Value::CreateTensor<float>(memory, h.data(), h.size(), state_shape.data(),
                                            state_shape.size()),
            Ort::Value::CreateTensor<float>(memory, c.data(), c.size(), state_shape.data(),
                                            state_shape.size()),
        };
        auto outputs = session.Run(Ort::RunOptions{nullptr}, input_names, inputs.data(),
                                   inputs.size(), output_names, 3);
        probabilities.push_back(outputs[0].GetTensorData<float>()[0]);
        // Outputs come in the order of output_names. The new state is copied out before outputs
        // goes away at the end of the pass, ready for the next window.
        std::copy_n(outputs[1].GetTensorData<float>(), h.size(), h.begin());
        std::copy_n(outputs[2].GetTensorData<float>(), c.size(), c.begin());
    }
    return probabilities;
}

TEST(SileroModel, TellsSpokenWordsFromSilence) {
    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "silero-model-test");
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(1);
    const auto model = resource_path("models/silero_vad_v4.onnx");
    // Stops here with a hint, since creating a session from a missing file throws.
    ASSERT_TRUE(std::filesystem::exists(model)) << "run scripts/setup.sh to install " << model;
    Ort::Session session(env, model.c_str(), options);

    const auto speech = speech_probabilities(session, speech_samples("hello world"));
    const std::vector<float> silence(kSampleRate, 0.0f);
    // Each call starts from zeroed state, so the speech run cannot colour this one.
    const auto quiet = speech_probabilities(session, silence);

    // Taking the maximum of an empty range is undefined, so both sizes are checked first. One
    // second gives 16000 / 512 = 31 windows.
    ASSERT_FALSE(speech.empty());
    ASSERT_EQ(quiet.size(), kSampleRate / kWindow);
    // One clear window is enough for speech, whereas every silent window has to stay low.
    EXPECT_GT(std::ranges::max(speech), 0.5f);
    EXPECT_LT(std::ranges::max(quiet), 0.2f);
}

}  // namespace
}  // namespace wim_dax::test
