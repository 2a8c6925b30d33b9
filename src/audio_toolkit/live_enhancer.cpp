/*
 * Captured samples pass through one resampler, the denoiser and a second resampler, and reach the
 * sink clamped to -1..1. Each stage hands its frames to the next through a callback, and the frame
 * buffers are members reused from frame to frame. Push the audio in order and call finish at the
 * end, or the tail held in the resamplers is lost.
 */
#include "audio_toolkit/live_enhancer.h"

#include <algorithm>

#include "platform/log/log.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_toolkit::audio::enhancer";
constexpr std::uint32_t kDenoiseRate = FrameDenoiser::kSampleRate;
// The denoiser is fed floats in the range of 16-bit samples: 0.5 goes in as 16383.5 and is divided
// back afterwards.
constexpr float kPcmScale = 32767.0f;

}  // namespace

std::expected<LiveEnhancer, std::string> LiveEnhancer::create(std::uint32_t input_rate,
                                                              std::uint32_t output_rate,
                                                              EnhancementModel model) {
    if (model == EnhancementModel::Spectral) {
        log::warn(kLog,
                  "Spectral enhancement is offline-only; using speexdsp's denoiser for the live "
                  "stream");
    }
    // The live stream always runs speexdsp's preprocessor, whichever model the setting names.
    log::info(kLog,
              "Enabling '{}' audio enhancement with speexdsp's denoiser ({} Hz capture -> {} Hz "
              "denoise -> {} Hz out)",
              enhancement_model_name(model), input_rate, kDenoiseRate, output_rate);
    // The 10 ms asked for here is the denoiser's own frame length, so each frame can go straight
    // into it.
    auto up = FramingResampler::create(input_rate, kDenoiseRate, std::chrono::milliseconds(10),
                                       FrameDenoiser::kFrameSamples);
    if (!up) {
        return std::unexpected(up.error());
    }
    auto down = FramingResampler::create(kDenoiseRate, output_rate, std::chrono::milliseconds(30),
                                         FrameDenoiser::kFrameSamples);
    if (!down) {
        return std::unexpected(down.error());
    }
    return LiveEnhancer(std::move(*up), std::move(*down));
}

LiveEnhancer::LiveEnhancer(FramingResampler up, FramingResampler down)
    : up_(std::move(up)), down_(std::move(down)) {}

void LiveEnhancer::push(std::span<const float> samples, const FrameSink& sink) {
    up_.push(samples, [&](std::span<const float> frame) { denoise_and_forward(frame, sink); });
}

// The order matters: the last frames of up_ are denoised and pushed into down_, so down_ may be
// drained only after them.
void LiveEnhancer::finish(const FrameSink& sink) {
    up_.finish([&](std::span<const float> frame) { denoise_and_forward(frame, sink); });
    down_.finish([&](std::span<const float> frame) { deliver_clamped(frame, sink); });
}

void LiveEnhancer::denoise_and_forward(std::span<const float> frame, const FrameSink& sink) {
    // The bound keeps the copy inside input_frame_, whatever length arrives.
    const std::size_t n = std::min(frame.size(), FrameDenoiser::kFrameSamples);
    // Clamping comes before scaling, so a peak of 1.5 enters the denoiser as 32767 and not as
    // 49150.
    std::transform(frame.begin(), frame.begin() + n, input_frame_.begin(),
                   [](float x) { return std::clamp(x, -1.0f, 1.0f) * kPcmScale; });
    denoiser_.process(input_frame_, output_frame_);
    std::ranges::transform(output_frame_, output_frame_.begin(),
                           [](float y) { return std::clamp(y / kPcmScale, -1.0f, 1.0f); });
    down_.push(output_frame_, [&](std::span<const float> out) { deliver_clamped(out, sink); });
}

// The down resampler can ring slightly past full scale after clipped input.
void LiveEnhancer::deliver_clamped(std::span<const float> frame, const FrameSink& sink) {
    // The next frame overwrites this buffer, so a sink must copy what it wants to keep.
    clamped_.resize(frame.size());
    std::ranges::transform(frame, clamped_.begin(),
                           [](float y) { return std::clamp(y, -1.0f, 1.0f); });
    sink(clamped_);
}

}  // namespace wim_dax::audio_toolkit
