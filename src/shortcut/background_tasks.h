#pragma once

// Short background jobs (registering and removing the cancel binding) that nobody awaits. Each
// runs on a thread of its own; destruction waits for the ones still running.

#include <chrono>
#include <functional>

#include "platform/threads/task_group.h"

namespace wim_dax::shortcut {

class BackgroundTasks {
public:
    void spawn(std::function<void()> task);

    // Waits until no task runs; false when the time ran out.
    bool wait_idle(std::chrono::milliseconds timeout) { return tasks_.wait_idle(timeout); }

private:
    threads::TaskGroup tasks_;
};

}  // namespace wim_dax::shortcut
