/*
 * Picks a configuration for a device, starts a stream whose callback matches the sample format,
 * and builds the converters that bring its audio to 16 kHz frames. The stream comes first and the
 * converters second, because they need the rate the stream was really opened at. Failures travel
 * up as text, and the stream is held by a unique_ptr throughout, so an error at a later step also
 * releases it.
 */
#include "audio_toolkit/input_stream.h"

#include <chrono>

#include "platform/log/log.h"

namespace wim_dax::audio_toolkit {
namespace {

using platform::audio::SampleFormat;
using platform::audio::StreamConfig;

constexpr std::string_view kLog = "wim_dax::audio_toolkit::audio::recorder";
constexpr std::uint32_t kCaptureRate = 16000;
// At the capture rate, 30 ms make frames of 480 samples.
constexpr std::chrono::milliseconds kFrameDuration{30};
constexpr std::size_t kResamplerChunk = 1024;

// Only the order of the scores matters. The lowest one also goes to formats that
// typed_data_callback refuses, so such a format can be chosen here and is turned down when the
// stream is started.
int format_score(SampleFormat format) {
    switch (format) {
        case SampleFormat::F32:
            return 4;
        case SampleFormat::I16:
            return 3;
        case SampleFormat::I32:
            return 2;
        default:
            return 1;
    }
}

// The data callback typed for the stream's format; none for a format that is not streamed.
std::optional<platform::audio::InputDataCallback> typed_data_callback(SampleFormat format,
                                                                      CaptureChannels& capture,
                                                                      std::uint16_t channels) {
    // The capture channels are moved into the callback only in a matching case; for a refused
    // format they stay with the caller.
    switch (format) {
        case SampleFormat::I8:
            return CaptureDataCallback<std::int8_t>(std::move(capture), channels);
        case SampleFormat::I16:
            return CaptureDataCallback<std::int16_t>(std::move(capture), channels);
        case SampleFormat::I32:
            return CaptureDataCallback<std::int32_t>(std::move(capture), channels);
        case SampleFormat::U8:
            return CaptureDataCallback<std::uint8_t>(std::move(capture), channels);
        case SampleFormat::F32:
            return CaptureDataCallback<float>(std::move(capture), channels);
        default:
            return std::nullopt;
    }
}

void log_opened(platform::audio::AudioHost& host, const platform::audio::DeviceId& device,
                const StreamConfig& config) {
    const auto name = host.device_name(device);
    // A name that cannot be read does not stop the opening; the log shows the error text in its
    // place.
    log::info(kLog, "Using device: {}\nSample rate: {}\nChannels: {}\nFormat: {}",
              name ? *name : name.error(), config.sample_rate, config.channels,
              platform::audio::sample_format_name(config.format));
}

}  // namespace

std::expected<StreamConfig, std::string> choose_input_config(
    platform::audio::AudioHost& host, const platform::audio::DeviceId& device) {
    const auto ranges = host.supported_input_configs(device);
    // Only a failed query ends here. An empty list is no error and leads to the default
    // configuration below.
    if (!ranges) {
        return std::unexpected("Failed to fetch preferred config: " + ranges.error());
    }
    const platform::audio::ConfigRange* best = nullptr;
    for (const auto& range : *ranges) {
        // Both bounds are inclusive: 8,000 to 48,000 Hz qualifies, as does exactly 16,000, while
        // 44,100 to 48,000 is skipped.
        if (range.min_rate > kCaptureRate || range.max_rate < kCaptureRate) {
            continue;
        }
        // The strict comparison keeps the earlier range on a tie, so the host's order decides
        // between equal formats, and with it the channel count, which is not scored.
        if (!best || format_score(range.format) > format_score(best->format)) {
            best = &range;
        }
    }
    if (best) {
        return StreamConfig{best->channels, kCaptureRate, best->format};
    }
    // No range covers 16 kHz, so the device's own rate is accepted, for instance 48,000 Hz, and
    // the resampler makes up the difference.
    auto fallback = host.default_input_config(device);
    if (!fallback) {
        return std::unexpected("Failed to fetch preferred config: " + fallback.error());
    }
    return *fallback;
}

std::expected<StartedInput, std::string> start_input_stream(platform::audio::AudioHost& host,
                                                            const platform::audio::DeviceId& device,
                                                            CaptureChannels capture,
                                                            Sender<std::string> stream_errors) {
    const auto config = choose_input_config(host, device);
    if (!config) {
        return std::unexpected(config.error());
    }
    log_opened(host, device, *config);

    // This takes over the channels in capture, which must not be used afterwards. An unsupported
    // format is found here, before a stream is built.
    auto on_data = typed_data_callback(config->format, capture, config->channels);
    if (!on_data) {
        return std::unexpected(fmt::format("Unsupported sample format: {}",
                                           platform::audio::sample_format_name(config->format)));
    }
    // The error handler owns its sender, so it can report for as long as the stream keeps the
    // handler.
    auto stream = host.build_input_stream(device, *config, std::move(*on_data),
                                          [errors = std::move(stream_errors)](std::string text) {
                                              capture_error_callback(errors, std::move(text));
                                          });
    if (!stream) {
        return std::unexpected("Failed to build input stream: " + stream.error());
    }
    // From a successful play on, audio can reach the capture channels although no converter exists
    // yet. If play fails, the stream is destroyed on return.
    if (auto started = (*stream)->play(); !started) {
        return std::unexpected("Failed to start microphone stream: " + started.error());
    }
    return StartedInput{.stream = std::move(*stream), .sample_rate = config->sample_rate};
}

std::expected<OpenedInput, std::string> with_converters(
    StartedInput started, std::optional<EnhancementModel> enhancement) {
    std::optional<LiveEnhancer> enhancer;
    // Stays empty when no enhancement is asked for; a failure to create the enhancer is an error
    // and does not fall back to plain capture.
    if (enhancement) {
        auto made = LiveEnhancer::create(started.sample_rate, kCaptureRate, *enhancement);
        if (!made) {
            return std::unexpected(made.error());
        }
        enhancer = std::move(*made);
    }
    // A stream already at 16 kHz gets a resampler without an engine, which only cuts frames. On an
    // error, started goes out of scope with the stream it owns, which ends the capture.
    auto resampler = FramingResampler::create(started.sample_rate, kCaptureRate, kFrameDuration,
                                              kResamplerChunk);
    if (!resampler) {
        return std::unexpected(resampler.error());
    }
    return OpenedInput{.stream = std::move(started.stream),
                       .sample_rate = started.sample_rate,
                       .enhancer = std::move(enhancer),
                       .resampler = std::move(*resampler)};
}

std::expected<OpenedInput, std::string> open_input_stream(
    platform::audio::AudioHost& host, const platform::audio::DeviceId& device,
    CaptureChannels capture, Sender<std::string> stream_errors,
    std::optional<EnhancementModel> enhancement) {
    // The channels and the error sender are given up even when this fails, so a caller needs new
    // ones for another attempt.
    auto started = start_input_stream(host, device, std::move(capture), std::move(stream_errors));
    if (!started) {
        return std::unexpected(started.error());
    }
    return with_converters(std::move(*started), std::move(enhancement));
}

}  // namespace wim_dax::audio_toolkit
