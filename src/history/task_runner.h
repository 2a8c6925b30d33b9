#pragma once

// Where the history starts work that its caller does not wait for: tasks (speaker analyses)
// and blocking file work (Markdown exports).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/threads/thread.h"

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
    // Hands over the threads whose tasks have ended, to be joined without mutex_ held (their
    // tasks' captures are still being released); called with mutex_ held.
    std::vector<threads::Thread> take_ended();

    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    std::uint64_t next_id_ = 0;
    std::unordered_map<std::uint64_t, threads::Thread> threads_;
    std::vector<std::uint64_t> ended_;
};

}  // namespace wim_dax::history
