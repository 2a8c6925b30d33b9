#include "shortcut/background_tasks.h"

#include "platform/log/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::shortcut {

BackgroundTasks::~BackgroundTasks() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return running_ == 0; });
}

void BackgroundTasks::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    auto started =
        threads::spawn_detached({.name = "shortcut-task"}, [this, task = std::move(task)] {
            try {
                task();
            } catch (const std::exception& error) {
                log::error("wim_dax::shortcut", "A shortcut task failed: {}", error.what());
            }
            finished();
        });
    if (!started) {
        log::error("wim_dax::shortcut", "A shortcut task could not start: {}", started.error());
        finished();
    }
}

void BackgroundTasks::finished() {
    std::lock_guard lock(mutex_);
    --running_;
    idle_.notify_all();
}

bool BackgroundTasks::wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [&] { return running_ == 0; });
}

}  // namespace wim_dax::shortcut
