#pragma once

// The level callback of every recorder: band levels go to the windows as "mic-level" events,
// at most one every 32 ms; vectors that arrive sooner are dropped. A window that asked for the
// levels gets them alone, except during a recording, whose overlay shows them too.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio_toolkit/recording/audio_app.h"

namespace wim_dax::audio_toolkit::recording {

class MicLevelEmitter {
public:
    // `recording`, when given, tells whether a recording runs.
    explicit MicLevelEmitter(std::shared_ptr<platform::EventSink> events,
                             std::shared_ptr<const std::atomic<bool>> recording = nullptr);

    void emit(std::vector<float> levels);
    // The window that asked for the levels; none: every window.
    void send_to(std::optional<std::string> window);

private:
    std::shared_ptr<platform::EventSink> events_;
    std::shared_ptr<const std::atomic<bool>> recording_;
    std::mutex mutex_;
    std::optional<std::chrono::system_clock::time_point> last_sent_;
    std::optional<std::string> window_;
};

}  // namespace wim_dax::audio_toolkit::recording
