/*
 * Runs a recurrent voice model on one fixed-size frame per call and turns its probability into a
 * speech or noise verdict. push_frame asks is_voice, which asks probability, which runs Model: the
 * frame is copied into a bound buffer, the session writes to other bound buffers, and the new
 * state is copied back as input for the next frame. Each successful call therefore moves the state
 * on, so frames must come in order and once each, and reset belongs between unrelated signals.
 * Runtime exceptions are turned into error strings.
 */
#include "audio_toolkit/silero_vad.h"

#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>

#include <fmt/core.h>

namespace wim_dax::audio_toolkit {
namespace {

// Must equal the product of kStateShape (2 * 1 * 64 = 128 floats), as buffers of this size are
// bound under that shape.
constexpr std::size_t kStateSize = 2 * 1 * 64;
constexpr std::array<std::int64_t, 2> kFrameShape{1, static_cast<std::int64_t>(kVadFrameSamples)};
constexpr std::array<std::int64_t, 3> kStateShape{2, 1, 64};
constexpr std::array<std::int64_t, 2> kOutputShape{1, 1};
// Names and tensors are paired by position: this order must match Model::inputs, and kOutputNames
// must match Model::outputs.
constexpr std::array<const char*, 4> kInputNames{"input", "sr", "h", "c"};
constexpr std::array<const char*, 3> kOutputNames{"output", "hn", "cn"};

// Created on the first call and shared by the sessions made here; a session needs its environment
// for as long as it lives.
Ort::Env& onnx_environment() {
    static Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "wim_dax");
    return env;
}

Ort::SessionOptions session_options() {
    Ort::SessionOptions options;
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    options.SetIntraOpNumThreads(1);
    options.SetInterOpNumThreads(1);
    options.SetExecutionMode(ExecutionMode::ORT_PARALLEL);
    options.DisableCpuMemArena();
    return options;
}

// The tensor is a view of `buffer`, not a copy: the array must outlive it and stay at its address.
template <typename T, std::size_t N, std::size_t R>
Ort::Value bind(std::array<T, N>& buffer, const std::array<std::int64_t, R>& shape) {
    const auto memory = Ort::MemoryInfo::CreateCpu(OrtDeviceAllocator, OrtMemTypeDefault);
    return Ort::Value::CreateTensor<T>(memory, buffer.data(), buffer.size(), shape.data(),
                                       shape.size());
}

}  // namespace

// The session with its tensors bound once to fixed buffers, so a frame costs one model run.
struct SileroVad::Model {
    // The tensors point into this object's own arrays, so a Model must stay where it was built.
    // Moving the unique_ptr that holds it is fine.
    explicit Model(const std::filesystem::path& path)
        : session(onnx_environment(), path.c_str(), session_options()) {
        const auto memory = Ort::MemoryInfo::CreateCpu(OrtDeviceAllocator, OrtMemTypeDefault);
        inputs = {bind(input, kFrameShape),
                  Ort::Value::CreateTensor<std::int64_t>(memory, &sample_rate, 1, nullptr, 0),
                  bind(hidden, kStateShape), bind(cell, kStateShape)};
        outputs = {bind(output, kOutputShape), bind(next_hidden, kStateShape),
                   bind(next_cell, kStateShape)};
    }

    float run(std::span<const float> frame) {
        std::ranges::copy(frame, input.begin());
        session.Run(Ort::RunOptions{nullptr}, kInputNames.data(), inputs.data(), inputs.size(),
                    kOutputNames.data(), outputs.data(), outputs.size());
        // Copies the contents, since the bound addresses cannot be swapped. A failed run throws
        // before this, which leaves the previous state in place.
        hidden = next_hidden;
        cell = next_cell;
        return output[0];
    }

    // The next_ buffers need no clearing, as a run writes them before they are read.
    void zero_state() {
        hidden.fill(0.0f);
        cell.fill(0.0f);
    }

    Ort::Session session;
    std::array<float, kVadFrameSamples> input{};
    std::int64_t sample_rate = 16000;
    std::array<float, kStateSize> hidden{};
    std::array<float, kStateSize> cell{};
    std::array<float, 1> output{};
    std::array<float, kStateSize> next_hidden{};
    std::array<float, kStateSize> next_cell{};
    std::array<Ort::Value, 4> inputs;
    std::array<Ort::Value, 3> outputs;
};

std::expected<std::unique_ptr<SileroVad>, std::string> SileroVad::create(
    const std::filesystem::path& model_path, float threshold) {
    try {
        auto model = std::make_unique<Model>(model_path);
        return std::unique_ptr<SileroVad>(new SileroVad(std::move(model), threshold));
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format("Failed to create VAD: {}", error.what()));
    }
}

SileroVad::SileroVad(std::unique_ptr<Model> model, float threshold)
    : model_(std::move(model)), threshold_(threshold) {}

// Defined here because deleting the Model needs its complete type.
SileroVad::~SileroVad() = default;

std::expected<float, std::string> SileroVad::probability(std::span<const float> frame) {
    // run copies the whole frame into a fixed array: a longer one would write past its end, a
    // shorter one would leave old samples behind.
    if (frame.size() != kVadFrameSamples) {
        return std::unexpected(
            fmt::format("expected {} samples, got {}", kVadFrameSamples, frame.size()));
    }
    try {
        return model_->run(frame);
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format("Silero VAD error: {}", error.what()));
    }
}

std::expected<bool, std::string> SileroVad::is_voice(std::span<const float> frame) {
    const auto p = probability(frame);
    if (!p) {
        return std::unexpected(p.error());
    }
    // Strictly above: with a threshold of 0.5, a probability of 0.5 is not voice.
    return *p > threshold_;
}

std::expected<VadVerdict, std::string> SileroVad::push_frame(std::span<const float> frame) {
    const auto voiced = is_voice(frame);
    if (!voiced) {
        return std::unexpected(voiced.error());
    }
    // The verdict views the caller's frame without copying it.
    return *voiced ? VadVerdict::speech(frame) : VadVerdict::noise();
}

void SileroVad::reset() {
    model_->zero_state();
}

}  // namespace wim_dax::audio_toolkit
