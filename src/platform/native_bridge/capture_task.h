#pragma once

// The hand-over between a capture call and the thread that does the work: the thread stores
// its outcome and signals; the caller waits with a deadline and may leave before it ends. Both
// hold the outcome by shared reference, so a late thread never writes into freed memory.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace wim_dax::platform::native_bridge {

template <typename Value>
struct CaptureOutcome {
    std::optional<Value> value;
    std::optional<std::string> error;
};

template <typename Value>
class CaptureHandOver {
public:
    void finish(CaptureOutcome<Value> outcome) {
        {
            const std::lock_guard lock(mutex_);
            outcome_ = std::move(outcome);
        }
        done_.notify_all();
    }

    // None when the deadline passed first.
    std::optional<CaptureOutcome<Value>> wait_until(
        std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!done_.wait_until(lock, deadline, [&] { return outcome_.has_value(); })) {
            return std::nullopt;
        }
        return std::move(outcome_);
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::optional<CaptureOutcome<Value>> outcome_;
};

// Starts `body` on a new thread named "screen-capture"; the system's reason when none can be
// made.
std::optional<std::string> spawn_capture_thread(std::function<void()> body);
void log_capture_failure(const char* reason);

// Runs `work` on the capture thread; then, even when it threw, `release_guard` and the
// hand-over of what it produced (nothing at all after an exception).
template <typename Value>
std::optional<std::string> start_capture_task(std::shared_ptr<CaptureHandOver<Value>> hand_over,
                                              std::function<CaptureOutcome<Value>()> work,
                                              std::function<void()> release_guard) {
    return spawn_capture_thread([hand_over, work = std::move(work), release_guard] {
        CaptureOutcome<Value> outcome;
        try {
            outcome = work();
        } catch (const std::exception& error) {
            log_capture_failure(error.what());
        }
        release_guard();
        hand_over->finish(std::move(outcome));
    });
}

}  // namespace wim_dax::platform::native_bridge
