/*
 * Gives a watch its time and pauses that cancel() can cut short from another thread, through one
 * flag under a mutex.
 */
#include "correction_tracker/watch_clock.h"

namespace wim_dax::correction_tracker {

std::chrono::steady_clock::time_point CancellableClock::now() {
    return std::chrono::steady_clock::now();
}

bool CancellableClock::sleep(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    // The flag is tested before waiting too, so an earlier cancel returns false at once; a
    // spurious wake-up does not end the pause.
    return !changed_.wait_for(lock, pause, [this] { return cancelled_; });
}

bool CancellableClock::cancelled() {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void CancellableClock::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

}  // namespace wim_dax::correction_tracker
