#pragma once

// Calls carried out on a clipboard's own thread: any thread posts a task and waits for its
// answer; the worker runs the tasks between its waits for events. Once the worker has ended,
// every call is answered with the reason it gives.

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <mutex>
#include <string>

#include "platform/threads/thread.h"

namespace wim_dax::clipboard {

class WorkerCalls {
public:
    explicit WorkerCalls(std::string ended_reason)
        : ended_reason_(std::move(ended_reason)),
          wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~WorkerCalls() {
        stop();
        if (wake_fd_ >= 0)
            ::close(wake_fd_);
    }
    WorkerCalls(const WorkerCalls&) = delete;
    WorkerCalls& operator=(const WorkerCalls&) = delete;

    // Starts the worker thread, which runs `loop` until `stop_requested()`.
    std::expected<void, std::string> start(std::string name, std::function<void()> loop) {
        auto thread = threads::spawn({.name = std::move(name)}, std::move(loop));
        if (!thread)
            return std::unexpected("Failed to start the clipboard thread: " + thread.error());
        thread_ = std::move(*thread);
        return {};
    }
    // Asks the worker to end and waits for it.
    void stop() {
        stop_ = true;
        wake();
        if (thread_.joinable())
            thread_.join();
    }
    bool stop_requested() const { return stop_; }

    // Readable while a task waits or the worker was asked to look up.
    int wake_fd() const { return wake_fd_; }
    void wake() const {
        const std::uint64_t one = 1;
        (void)!::write(wake_fd_, &one, sizeof one);
    }
    void drain_wake() const {
        std::uint64_t count = 0;
        (void)!::read(wake_fd_, &count, sizeof count);
    }

    // Runs `task` on the worker and waits for its answer.
    template <typename T>
    std::expected<T, std::string> call(std::function<std::expected<T, std::string>()> task) {
        std::promise<std::expected<T, std::string>> answer;
        auto future = answer.get_future();
        {
            std::lock_guard lock(mutex_);
            if (ended_)
                return std::unexpected(ended_reason_);
            tasks_.push_back(
                [&](bool run) { answer.set_value(run ? task() : std::unexpected(ended_reason_)); });
        }
        wake();
        return future.get();
    }

    // On the worker: runs the tasks posted so far.
    void run_pending() {
        std::deque<std::function<void(bool)>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks)
            task(true);
    }

    // On the worker, as it ends: answers the tasks left and every later call.
    void end() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        for (auto& task : tasks_)
            task(false);
        tasks_.clear();
    }

private:
    const std::string ended_reason_;
    const int wake_fd_;
    std::mutex mutex_;
    std::deque<std::function<void(bool)>> tasks_;
    bool ended_ = false;
    std::atomic<bool> stop_{false};
    threads::Thread thread_;
};

}  // namespace wim_dax::clipboard
