#pragma once

// The level callback of every recorder: band levels go to the windows as "mic-level" events,
// at most one every 32 ms; vectors that arrive sooner are dropped.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "audio_toolkit/recording/audio_app.h"

namespace wim_dax::audio_toolkit::recording {

class MicLevelEmitter {
public:
    explicit MicLevelEmitter(std::shared_ptr<platform::EventSink> events);

    void emit(std::vector<float> levels);

private:
    std::shared_ptr<platform::EventSink> events_;
    std::mutex mutex_;
    std::optional<std::chrono::system_clock::time_point> last_sent_;
};

}  // namespace wim_dax::audio_toolkit::recording
