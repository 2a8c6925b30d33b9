#pragma once

// One-shot threads that belong to their owner. Each runs one task and ends; the owner stops and
// joins them before it lets go of what they touch, so no task outlives its owner. Any thread may
// start a task; stop_and_join and the destructor may run on any thread, one of the group's own
// included (that thread is not waited for: it ends by itself once its task returns).

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "platform/threads/command_thread.h"
#include "platform/threads/thread.h"

namespace wim_dax::threads {

inline constexpr std::string_view kTaskGroupStopped = "The task group has stopped.";

class TaskGroup {
public:
    TaskGroup();
    // Asks the tasks to stop and waits for them.
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Starts `task` on a thread of its own; a task that waits long watches its stop token.
    // Fails with the system's reason, or with kTaskGroupStopped once the group is stopping.
    std::expected<void, std::string> spawn(ThreadOptions options,
                                           std::function<void(std::stop_token)> task);
    std::expected<void, std::string> spawn(ThreadOptions options, std::function<void()> task);

    // The group's spawn in the shape of a ThreadStarter, for code that is handed one. It holds
    // the group by reference: the group outlives whatever keeps the starter.
    ThreadStarter starter();

    // Requests a stop, refuses new tasks and waits for every running one.
    void stop_and_join();

    // Waits until no task runs; false when the time ran out. Not for a task of the group.
    bool wait_idle(std::chrono::milliseconds timeout);
    void wait_idle();

private:
    struct State;
    // Shared with the threads: the last of them may be the one to release the group.
    std::shared_ptr<State> state_;
};

// Sleeps for `duration` unless a stop is requested first; false when it was.
bool sleep_for(const std::stop_token& stop, std::chrono::nanoseconds duration);

}  // namespace wim_dax::threads
