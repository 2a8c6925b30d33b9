#pragma once

// The monotonic clock the microphone linger runs on, so tests can move its time by hand.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace wim_dax::audio_toolkit::recording {

class MonotonicClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~MonotonicClock() = default;
    virtual TimePoint now() const = 0;
    // Waits for a notification, at most until `deadline` by this clock (none: no limit). It may
    // return early; the caller looks again.
    virtual void wait(std::condition_variable& ready, std::unique_lock<std::mutex>& lock,
                      std::optional<TimePoint> deadline) const = 0;
};

std::shared_ptr<MonotonicClock> steady_monotonic_clock();

}  // namespace wim_dax::audio_toolkit::recording
