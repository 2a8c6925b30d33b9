#pragma once

// The microphone opened ahead of the recorder by a start whose command begins a dictation: what
// it hears is kept until the recorder adopts the stream, so that the words said while the program
// sets itself up are the recording's beginning. Not adopted within its lifetime, it closes the
// stream and forgets what it heard.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_toolkit/capture_consumer.h"
#include "audio_toolkit/channel.h"
#include "platform/audio/audio_host.h"
#include "platform/threads/thread.h"

namespace wim_dax::audio_toolkit {

struct PreRollLimits {
    // The newest audio kept for the recording: as long as the lifetime, since a loaded machine
    // may take many seconds to set the program up while the person speaks.
    std::chrono::milliseconds kept{30000};
    // From the opening until the stream is closed unless a recorder took it.
    std::chrono::milliseconds lifetime{30000};
};

// An adopted pre-roll: the playing stream and its channels, with the audio heard so far. The
// chunks still queued in `samples` follow those in `early`.
struct PreRollCapture {
    std::unique_ptr<platform::audio::Stream> stream;
    std::uint32_t sample_rate = 0;
    EarlyAudio early;
    Receiver<std::vector<float>> samples;
    Sender<std::vector<float>> recycle;
    Receiver<std::string> stream_errors;
    std::shared_ptr<std::atomic<std::uint64_t>> dropped_chunks;
};

class PreRoll {
public:
    // The default input device, opened and heard from now on.
    static std::expected<std::unique_ptr<PreRoll>, std::string> open(
        platform::audio::AudioHost& host, PreRollLimits limits = {});
    ~PreRoll();
    PreRoll(const PreRoll&) = delete;
    PreRoll& operator=(const PreRoll&) = delete;

    const platform::audio::DeviceId& device() const { return device_; }
    // The stream and what it heard, once; none after the lifetime ended.
    std::optional<PreRollCapture> hand_over();

private:
    PreRoll(platform::audio::DeviceId device, PreRollCapture capture);
    void drain();
    void log_first_audio() const;
    void stop_draining();

    platform::audio::DeviceId device_;
    std::chrono::steady_clock::time_point opened_at_;
    // Owned by the drain thread until it ends.
    std::optional<PreRollCapture> capture_;
    std::atomic<bool> stop_{false};
    std::optional<threads::Thread> drainer_;
};

}  // namespace wim_dax::audio_toolkit
