/*
 * Implements the clock on std::chrono::steady_clock, with one lazily started thread for the
 * delayed tasks. run_after files each task under its due time and wakes the thread, which sleeps
 * until the earliest one is due and runs it. The mutex guards the task map, the timer handle and
 * the closing flag, but is released while a task runs.
 */
#include "llm/local_llm/local_llm_clock.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/log/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::llm::local_llm {
namespace {

class SteadyLocalLlmClock final : public LocalLlmClock {
public:
    ~SteadyLocalLlmClock() override {
        {
            // Setting the flag under the mutex means the timer thread either sees it before
            // waiting or is already waiting when the notification comes.
            std::lock_guard lock(mutex_);
            closing_ = true;
            tasks_.clear();
        }
        changed_.notify_all();
        if (timer_) {
            // Waits for a task that is already running; the mutex has been released by then, so
            // that the thread can finish.
            timer_->join();
        }
    }

    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    void sleep_for(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }

    void run_after(std::chrono::milliseconds delay, std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        if (closing_) {
            return;
        }
        tasks_.emplace(now() + delay, std::move(task));
        if (!timer_) {
            // The new thread blocks on the mutex until this call returns, so it first looks at the
            // map with the task already in it.
            auto started = threads::spawn({.name = "local-llm-idle"}, [this] { run_timer(); });
            if (!started) {
                log::warn("wim_dax::llm::local_llm", "Failed to start the idle timer: {}",
                          started.error());
                // With no thread to run it the task is dropped. `timer_` stays empty, so the next
                // call tries to start the thread again.
                tasks_.clear();
                return;
            }
            timer_ = std::move(*started);
        }
        // The new task may be due before the one the thread is waiting for, so the thread has to
        // look at the map again.
        changed_.notify_all();
    }

private:
    void run_timer() {
        std::unique_lock lock(mutex_);
        while (!closing_) {
            if (tasks_.empty()) {
                changed_.wait(lock);
                continue;
            }
            // The map is ordered by time, so its first entry is due next; tasks due at the same
            // moment keep the order they were added in.
            const auto due = tasks_.begin()->first;
            if (now() < due) {
                changed_.wait_until(lock, due);
                // Goes round again instead of running the task, since the wait may have ended
                // early through a notification, a nearer task or closing.
                continue;
            }
            auto task = std::move(tasks_.begin()->second);
            tasks_.erase(tasks_.begin());
            // A task may take long or call run_after itself, which would deadlock if the mutex
            // were still held.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<TimePoint, std::function<void()>> tasks_;
    std::optional<threads::Thread> timer_;
    bool closing_ = false;
};

}  // namespace

std::shared_ptr<LocalLlmClock> steady_local_llm_clock() {
    return std::make_shared<SteadyLocalLlmClock>();
}

}  // namespace wim_dax::llm::local_llm
