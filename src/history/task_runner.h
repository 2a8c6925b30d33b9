#pragma once

// Where the history starts work that its caller does not wait for: tasks (speaker analyses)
// and blocking file work (Markdown exports).

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/threads/thread.h"

namespace wim_dax::history {

class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    virtual void spawn(std::function<void()> task) = 0;
    virtual void spawn_blocking(std::function<void()> task) = 0;
};

// Runs every task on a thread of its own; destruction waits for all of them.
class ThreadTaskRunner final : public TaskRunner {
public:
    ThreadTaskRunner() = default;
    ~ThreadTaskRunner() override;
    ThreadTaskRunner(const ThreadTaskRunner&) = delete;
    ThreadTaskRunner& operator=(const ThreadTaskRunner&) = delete;

    void spawn(std::function<void()> task) override;
    void spawn_blocking(std::function<void()> task) override;

    // Waits until every task started so far has ended.
    void wait_idle();

private:
    void start(const std::string& name, std::function<void()> task);

    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    std::vector<threads::Thread> threads_;
};

}  // namespace wim_dax::history
