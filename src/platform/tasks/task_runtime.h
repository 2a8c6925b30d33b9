#pragma once

// The shared asynchronous runtime: a fixed set of worker threads for short tasks, and a pool
// that grows on demand for tasks that block (file work, child processes, long waits). Nobody
// awaits a task; each ends by returning. The application keeps one in its state: releasing it
// drops the queued tasks and joins the running ones.

#include <cstddef>
#include <functional>
#include <memory>

namespace wim_dax::tasks {

struct TaskRuntimeOptions {
    std::size_t workers = 0;  // 0: one per core, at least two
    std::size_t max_blocking_threads = 64;
};

class TaskRuntime {
public:
    explicit TaskRuntime(TaskRuntimeOptions options = {});
    // Stops the runtime: queued tasks are dropped, running ones are waited for.
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    // Queues `task` for a worker; false once the runtime has stopped. An exception escaping a
    // task is logged and ends only that task.
    bool spawn(std::function<void()> task);

    // Runs `task` on a thread of the blocking pool, a new one when none is idle; once the pool
    // is full the task waits for a free thread.
    bool spawn_blocking(std::function<void()> task);

private:
    struct State;
    // Shared with the threads, so that a task which releases the runtime's last reference
    // leaves its own thread something to return to.
    std::shared_ptr<State> state_;
};

}  // namespace wim_dax::tasks
