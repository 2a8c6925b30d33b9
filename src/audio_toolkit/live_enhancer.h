#pragma once

// The live enhancement chain: up to 48000 Hz, noise suppression on 10 ms frames, down to the
// output rate, cut into 30 ms frames. The offline clean-up runs the same chain.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "audio_toolkit/enhancement_model.h"
#include "audio_toolkit/frame_denoiser.h"
#include "audio_toolkit/framing_resampler.h"

namespace wim_dax::audio_toolkit {

class LiveEnhancer {
public:
    // Spectral is offline-only: it is announced with a warning and the denoiser runs instead.
    // Resampler construction errors are returned unchanged.
    static std::expected<LiveEnhancer, std::string> create(std::uint32_t input_rate,
                                                           std::uint32_t output_rate,
                                                           EnhancementModel model);

    void push(std::span<const float> samples, const FrameSink& sink);
    void finish(const FrameSink& sink);

private:
    LiveEnhancer(FramingResampler up, FramingResampler down);

    void denoise_and_forward(std::span<const float> frame, const FrameSink& sink);
    void deliver_clamped(std::span<const float> frame, const FrameSink& sink);

    FramingResampler up_;
    FramingResampler down_;
    FrameDenoiser denoiser_;
    FrameDenoiser::Frame input_frame_{};
    FrameDenoiser::Frame output_frame_{};
    std::vector<float> clamped_;
};

}  // namespace wim_dax::audio_toolkit
