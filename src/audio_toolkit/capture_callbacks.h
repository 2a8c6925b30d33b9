#pragma once

// What an input stream calls: the data callback turns each device buffer into one mono float
// chunk for the consumer loop, recycling chunk lists and never waiting; the error callback
// passes stream failures on. Also the check that recognises a refused microphone.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio_toolkit/channel.h"

namespace wim_dax::audio_toolkit {

// Replaces every open failure that `is_permission_error` recognises.
inline constexpr std::string_view kMicrophonePermissionText =
    "Microphone access was denied by the sound server. Allow Wim Dax to record in the sound "
    "server's settings (PulseAudio or PipeWire) and check that no privacy switch blocks the "
    "microphone, then restart Wim Dax.";

bool is_permission_error(std::string_view text);

inline float capture_sample(float s) {
    return s;
}
inline float capture_sample(std::int16_t s) {
    return static_cast<float>(s) * 0x1p-15f;
}
inline float capture_sample(std::int32_t s) {
    return static_cast<float>(s) * 0x1p-31f;
}
inline float capture_sample(std::int8_t s) {
    return static_cast<float>(s) * 0x1p-7f;
}
inline float capture_sample(std::uint8_t s) {
    return static_cast<float>(static_cast<int>(s) - 128) * 0x1p-7f;
}

// Appends the mono form of interleaved samples of `channels` channels: each complete frame
// becomes the mean of its converted samples, added in channel order; a trailing incomplete
// frame is dropped.
template <typename T>
void append_mono(std::span<const std::byte> bytes, std::size_t channels, std::vector<float>& out) {
    const std::size_t count = bytes.size() / sizeof(T);
    const auto sample = [&](std::size_t i) {
        T value;
        std::memcpy(&value, bytes.data() + i * sizeof(T), sizeof(T));
        return capture_sample(value);
    };
    if (channels <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(sample(i));
        }
        return;
    }
    for (std::size_t frame = 0; frame + channels <= count; frame += channels) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) {
            sum += sample(frame + c);
        }
        out.push_back(sum / static_cast<float>(channels));
    }
}

// The ends of the capture channels the data callback holds.
struct CaptureChannels {
    Sender<std::vector<float>> samples;
    Receiver<std::vector<float>> recycle;
    // Chunks that could not be delivered because the consumer's end is gone.
    std::shared_ptr<std::atomic<std::uint64_t>> dropped_chunks;
};

template <typename T>
class CaptureDataCallback {
public:
    CaptureDataCallback(CaptureChannels channels, std::uint16_t channel_count)
        : channels_(std::move(channels)), channel_count_(channel_count) {}

    void operator()(std::span<const std::byte> bytes) {
        std::vector<float> chunk;
        if (auto recycled = channels_.recycle.try_recv()) {
            chunk = std::move(*recycled);
            chunk.clear();
        } else {
            chunk.reserve(bytes.size() / sizeof(T) / std::max<std::size_t>(channel_count_, 1));
        }
        append_mono<T>(bytes, channel_count_, chunk);
        if (!channels_.samples.send(std::move(chunk))) {
            channels_.dropped_chunks->fetch_add(1);
        }
    }

private:
    CaptureChannels channels_;
    std::uint16_t channel_count_;
};

// Logs the failure and sends its text to the consumer loop.
void capture_error_callback(const Sender<std::string>& stream_errors, std::string text);

}  // namespace wim_dax::audio_toolkit
