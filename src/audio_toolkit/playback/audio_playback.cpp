#include "audio_toolkit/playback/audio_playback.h"

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "audio_toolkit/device_listing.h"
#include "audio_toolkit/playback/audio_decoder.h"
#include "audio_toolkit/playback/playback_queue.h"
#include "platform/log/log.h"

namespace wim_dax::audio_toolkit::playback {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_playback";

std::expected<platform::audio::DeviceId, std::string> default_output(
    platform::audio::AudioHost& host) {
    auto device = host.default_output_device();
    if (!device) {
        return std::unexpected("No default output device is available");
    }
    return std::move(*device);
}

std::expected<platform::audio::DeviceId, std::string> choose_output_device(
    platform::audio::AudioHost& host, const std::optional<std::string>& wanted) {
    if (!wanted || *wanted == "Default") {
        log::debug(kLog, "Using default output device");
        return default_output(host);
    }
    auto devices = capable_devices(host, DeviceDirection::Output);
    if (!devices) {
        return std::unexpected(devices.error());
    }
    for (auto& device : *devices) {
        auto name = host.device_name(device);
        if (!name) {
            return std::unexpected(name.error());
        }
        if (*name == *wanted) {
            return std::move(device);
        }
    }
    log::warn(kLog, "Output device '{}' not found, using default", *wanted);
    return default_output(host);
}

// The first failure the output stream reports.
class StreamFailure {
public:
    void report(std::string text) {
        std::lock_guard lock(mutex_);
        if (!text_) {
            text_ = std::move(text);
        }
    }
    std::optional<std::string> text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> text_;
};

std::expected<void, std::string> wait_for_end(PlaybackQueue& queue, const StreamFailure& failure,
                                              const std::atomic<bool>& stop,
                                              const PlaybackTiming& timing) {
    auto taken = queue.samples_taken();
    auto progressed_at = std::chrono::steady_clock::now();
    while (queue.has_audio()) {
        if (stop.load()) {
            queue.stop();
            return {};
        }
        if (auto failed = failure.text()) {
            return std::unexpected(std::move(*failed));
        }
        std::this_thread::sleep_for(timing.poll);
        const auto now = std::chrono::steady_clock::now();
        if (queue.samples_taken() != taken) {
            taken = queue.samples_taken();
            progressed_at = now;
        } else if (now - progressed_at >= timing.stall_limit) {
            return std::unexpected(fmt::format(
                "The output device stopped taking audio for {} ms; the playback was abandoned",
                timing.stall_limit.count()));
        }
    }
    return {};
}

}  // namespace

std::expected<void, std::string> play_audio_file(platform::audio::AudioHost& host,
                                                 const std::filesystem::path& path,
                                                 const std::optional<std::string>& output_device,
                                                 float volume, const std::atomic<bool>& stop,
                                                 const PlaybackTiming& timing) {
    const auto device = choose_output_device(host, output_device);
    if (!device) {
        return std::unexpected(device.error());
    }
    const auto config = host.default_output_config(*device);
    if (!config) {
        return std::unexpected(config.error());
    }
    auto queue = std::make_shared<PlaybackQueue>();
    auto failure = std::make_shared<StreamFailure>();
    auto stream = host.build_output_stream(
        *device, *config, [queue](std::span<float> out) { queue->render(out); },
        [failure](std::string text) { failure->report(std::move(text)); });
    if (!stream) {
        return std::unexpected(stream.error());
    }
    if (auto started = (*stream)->play(); !started) {
        return std::unexpected(started.error());
    }

    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::unexpected(std::error_code(errno, std::generic_category()).message());
    }
    auto decoder = AudioDecoder::open(std::move(file), config->channels, config->sample_rate);
    if (!decoder) {
        return std::unexpected(decoder.error());
    }
    queue->append(std::move(*decoder));
    queue->set_gain(volume);
    auto ended = wait_for_end(*queue, *failure, stop, timing);
    queue.reset();
    stream->reset();
    return ended;
}

}  // namespace wim_dax::audio_toolkit::playback
