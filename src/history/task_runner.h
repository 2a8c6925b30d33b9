#pragma once

// Where the history starts work that its caller does not wait for: tasks (speaker analyses)
// and blocking file work (Markdown exports).

#include <functional>
#include <string>

#include "platform/threads/task_group.h"

namespace wim_dax::history {

class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    virtual void spawn(std::function<void()> task) = 0;
    virtual void spawn_blocking(std::function<void()> task) = 0;
};

// Runs every task on a thread of its own, joined soon after it ends; destruction waits for all
// of them.
class ThreadTaskRunner final : public TaskRunner {
public:
    void spawn(std::function<void()> task) override;
    void spawn_blocking(std::function<void()> task) override;

    // Waits until every task started so far has ended.
    void wait_idle() { tasks_.wait_idle(); }

private:
    void start(const std::string& name, std::function<void()> task);

    threads::TaskGroup tasks_;
};

}  // namespace wim_dax::history
