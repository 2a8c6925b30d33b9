#pragma once

// Opening one input device for the capture path: the configuration it runs at, the stream
// typed for its sample format, and the converters the consumer loop will use.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "audio_toolkit/capture_callbacks.h"
#include "audio_toolkit/enhancement_model.h"
#include "audio_toolkit/framing_resampler.h"
#include "audio_toolkit/live_enhancer.h"
#include "platform/audio/audio_host.h"

namespace wim_dax::audio_toolkit {

struct OpenedInput {
    // Releasing it stops the capture and frees the device.
    std::unique_ptr<platform::audio::Stream> stream;
    std::uint32_t sample_rate = 0;
    std::optional<LiveEnhancer> enhancer;
    FramingResampler resampler;
};

// 16 kHz in the best-scored format (F32, then I16, then I32, then the rest) of the first range
// that covers it; otherwise the device's default configuration.
std::expected<platform::audio::StreamConfig, std::string> choose_input_config(
    platform::audio::AudioHost& host, const platform::audio::DeviceId& device);

// A stream playing into the capture channels, before its converters exist.
struct StartedInput {
    std::unique_ptr<platform::audio::Stream> stream;
    std::uint32_t sample_rate = 0;
};

std::expected<StartedInput, std::string> start_input_stream(platform::audio::AudioHost& host,
                                                            const platform::audio::DeviceId& device,
                                                            CaptureChannels capture,
                                                            Sender<std::string> stream_errors);

// The converters for the stream's rate, joined to it.
std::expected<OpenedInput, std::string> with_converters(
    StartedInput started, std::optional<EnhancementModel> enhancement);

// start_input_stream, then with_converters.
std::expected<OpenedInput, std::string> open_input_stream(
    platform::audio::AudioHost& host, const platform::audio::DeviceId& device,
    CaptureChannels capture, Sender<std::string> stream_errors,
    std::optional<EnhancementModel> enhancement);

}  // namespace wim_dax::audio_toolkit
