#pragma once

// The time of a field watch: its pauses end early once the watch is cancelled.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wim_dax::correction_tracker {

class WatchClock {
public:
    virtual ~WatchClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    // Waits `pause`; false when the watch was cancelled before or during it.
    virtual bool sleep(std::chrono::milliseconds pause) = 0;
    virtual bool cancelled() = 0;
};

class CancellableClock final : public WatchClock {
public:
    std::chrono::steady_clock::time_point now() override;
    bool sleep(std::chrono::milliseconds pause) override;
    bool cancelled() override;
    void cancel();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
};

}  // namespace wim_dax::correction_tracker
