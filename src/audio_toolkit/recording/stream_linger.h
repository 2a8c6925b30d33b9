#pragma once

// The state of the microphone linger, shared by the manager and its "mic-stream-linger" worker.

#include <thread>

#include "audio_toolkit/recording/recording_manager.h"
#include "platform/threads/thread.h"

namespace wim_dax::audio_toolkit::recording {

struct AudioRecordingManager::LingerState {
    std::mutex mutex;
    std::condition_variable ready;
    std::shared_ptr<MonotonicClock> clock;
    // When the idle stream may be closed, and the recording epoch it was set in.
    std::optional<MonotonicClock::TimePoint> deadline;
    std::uint64_t epoch = 0;
    bool worker_running = false;
    // The manager is gone: the worker ends.
    bool shutdown = false;
    std::optional<threads::Thread> worker;
    std::thread::id worker_id;
};

}  // namespace wim_dax::audio_toolkit::recording
