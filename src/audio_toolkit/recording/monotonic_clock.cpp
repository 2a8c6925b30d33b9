/*
 * Hands out one process-wide steady clock whose waits either stop at a deadline or last until
 * notified.
 */
#include "audio_toolkit/recording/monotonic_clock.h"

namespace wim_dax::audio_toolkit::recording {
namespace {

class SteadyClock : public MonotonicClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void wait(std::condition_variable& ready, std::unique_lock<std::mutex>& lock,
              std::optional<TimePoint> deadline) const override {
        if (deadline) {
            ready.wait_until(lock, *deadline);
        } else {
            ready.wait(lock);
        }
    }
};

}  // namespace

// The static is built on the first call, thread-safely, and later callers share that same
// instance.
std::shared_ptr<MonotonicClock> steady_monotonic_clock() {
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}

}  // namespace wim_dax::audio_toolkit::recording
