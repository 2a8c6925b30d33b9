#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "llm/local_llm/local_llm_clock.h"

namespace wim_dax::llm::local_llm::testing {

// Time that tests move by hand. A sleep moves it at once and waits a moment of real time, so
// that a child process can make progress; delayed tasks run when the time is advanced past them.
class ManualClock final : public LocalLlmClock {
public:
    TimePoint now() const override { return start_ + offset(); }

    void sleep_for(std::chrono::milliseconds duration) override {
        advance_only(std::max(duration, stride_.load()));
        std::this_thread::sleep_for(std::min(duration, std::chrono::milliseconds(25)));
    }

    void run_after(std::chrono::milliseconds delay, std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.emplace(now() + delay, std::move(task));
    }

    // Every later sleep moves the time at least this far.
    void set_sleep_stride(std::chrono::milliseconds stride) { stride_ = stride; }

    // Moves the time and runs every task that became due, in order.
    void advance(std::chrono::milliseconds duration) {
        advance_only(duration);
        while (true) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty() || tasks_.begin()->first > now()) {
                    return;
                }
                task = std::move(tasks_.begin()->second);
                tasks_.erase(tasks_.begin());
            }
            task();
        }
    }

private:
    std::chrono::nanoseconds offset() const { return std::chrono::nanoseconds(offset_.load()); }
    void advance_only(std::chrono::milliseconds duration) {
        offset_ += std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    }

    const TimePoint start_ = std::chrono::steady_clock::now();
    std::atomic<std::int64_t> offset_{0};
    std::atomic<std::chrono::milliseconds> stride_{std::chrono::milliseconds(0)};
    std::mutex mutex_;
    std::multimap<TimePoint, std::function<void()>> tasks_;
};

}  // namespace wim_dax::llm::local_llm::testing
