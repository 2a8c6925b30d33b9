#pragma once

// The clocks and the sleeps of the transcription manager, behind one interface so that tests
// can move time by hand.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace wim_dax::stt {

class ManagerClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~ManagerClock() = default;
    // Monotonic time, for durations and deadlines.
    virtual TimePoint now() const = 0;
    // Wall-clock milliseconds since the Unix epoch; none when the clock cannot be read.
    virtual std::optional<std::uint64_t> unix_ms() const = 0;
    virtual void sleep_for(std::chrono::nanoseconds duration) const = 0;
    // Waits for a notification of `ready`, at most until `deadline`; may wake early.
    virtual void wait_until(std::condition_variable& ready, std::unique_lock<std::mutex>& lock,
                            TimePoint deadline) const = 0;
};

std::shared_ptr<ManagerClock> system_manager_clock();

// Waits on `ready` until `done` holds or `deadline` passes; answers `done()`.
template <typename Done>
bool wait_until_done(const ManagerClock& clock, std::condition_variable& ready,
                     std::unique_lock<std::mutex>& lock, ManagerClock::TimePoint deadline,
                     Done done) {
    while (!done()) {
        if (clock.now() >= deadline) {
            return false;
        }
        clock.wait_until(ready, lock, deadline);
    }
    return true;
}

// Whole milliseconds between two monotonic times.
inline std::uint64_t elapsed_ms(ManagerClock::TimePoint from, ManagerClock::TimePoint to) {
    if (to <= from) {
        return 0;
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace wim_dax::stt
