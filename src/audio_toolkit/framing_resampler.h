#pragma once

// Mono fixed-ratio resampling into frames of one fixed length. Samples go in as pieces of any
// length; every completed frame goes to the frame sink before the call returns, and `finish`
// pads and delivers what is left.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/resampler_engine.h"

namespace wim_dax::audio_toolkit {

using FrameSink = std::function<void(std::span<const float>)>;

class FramingResampler {
public:
    // Fails with "frame duration too short for output sample rate" when a frame would hold no
    // sample, and with "Failed to create resampler ({} Hz -> {} Hz): {}" for rates the engine
    // cannot take.
    static std::expected<FramingResampler, std::string> create(
        std::uint32_t input_rate, std::uint32_t output_rate,
        std::chrono::milliseconds frame_duration, std::size_t chunk_size);

    void push(std::span<const float> samples, const FrameSink& sink);
    // Pads the pending input and the last partial frame with zeros and delivers them. The
    // engine's filter state and the failure count are kept.
    void finish(const FrameSink& sink);

    std::size_t frame_len() const { return frame_len_; }
    std::uint64_t failed_chunks() const { return failed_chunks_; }

private:
    FramingResampler(std::optional<platform::audio::ResamplerEngine> engine, std::size_t chunk_size,
                     std::size_t frame_len);

    void run_engine(const FrameSink& sink);
    void frame(std::span<const float> samples, const FrameSink& sink);

    std::vector<float> pending_input_;
    std::vector<float> pending_frame_;
    std::vector<float> engine_output_;
    std::optional<platform::audio::ResamplerEngine> engine_;
    std::size_t chunk_size_;
    std::size_t frame_len_;
    std::uint64_t failed_chunks_ = 0;
};

}  // namespace wim_dax::audio_toolkit
