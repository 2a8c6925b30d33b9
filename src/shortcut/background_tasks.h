#pragma once

// Short background jobs (registering and removing the cancel binding) that nobody awaits. Each
// runs on a thread of its own; destruction waits for the ones still running.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace wim_dax::shortcut {

class BackgroundTasks {
public:
    BackgroundTasks() = default;
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;
    ~BackgroundTasks();

    void spawn(std::function<void()> task);

    // Waits until no task runs; false when the time ran out.
    bool wait_idle(std::chrono::milliseconds timeout);

private:
    void finished();

    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
};

}  // namespace wim_dax::shortcut
