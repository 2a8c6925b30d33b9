#include "history/task_runner.h"

#include "platform/logging/log.h"

namespace wim_dax::history {

ThreadTaskRunner::~ThreadTaskRunner() {
    wait_idle();
    std::lock_guard lock(mutex_);
    for (auto& thread : threads_) {
        thread.join();
    }
}

void ThreadTaskRunner::spawn(std::function<void()> task) {
    start("history-task", std::move(task));
}

void ThreadTaskRunner::spawn_blocking(std::function<void()> task) {
    start("history-blocking", std::move(task));
}

void ThreadTaskRunner::start(const std::string& name, std::function<void()> task) {
    std::lock_guard lock(mutex_);
    ++running_;
    auto thread = threads::spawn({.name = name}, [this, task = std::move(task)] {
        // Counted as ended also when the task throws.
        struct Ended {
            ThreadTaskRunner& runner;
            ~Ended() {
                std::lock_guard lock(runner.mutex_);
                --runner.running_;
                runner.idle_.notify_all();
            }
        } ended{*this};
        task();
    });
    if (!thread) {
        --running_;
        log::error("wim_dax::managers::history", "Failed to start {}: {}", name, thread.error());
        return;
    }
    threads_.push_back(std::move(*thread));
}

void ThreadTaskRunner::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace wim_dax::history
