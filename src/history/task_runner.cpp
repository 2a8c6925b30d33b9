#include "history/task_runner.h"

#include "platform/log/log.h"

namespace wim_dax::history {
namespace {

void join_all(std::vector<threads::Thread>& threads) {
    for (auto& thread : threads) {
        thread.join();
    }
}

}  // namespace

ThreadTaskRunner::~ThreadTaskRunner() {
    wait_idle();
    std::lock_guard lock(mutex_);
    for (auto& [id, thread] : threads_) {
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
    std::vector<threads::Thread> ended;
    {
        std::lock_guard lock(mutex_);
        ended = take_ended();
        const std::uint64_t id = next_id_++;
        ++running_;
        auto thread = threads::spawn({.name = name}, [this, id, task = std::move(task)] {
            // Counted as ended also when the task throws.
            struct Ended {
                ThreadTaskRunner& runner;
                std::uint64_t id;
                ~Ended() {
                    std::lock_guard lock(runner.mutex_);
                    --runner.running_;
                    runner.ended_.push_back(id);
                    runner.idle_.notify_all();
                }
            } ended{*this, id};
            task();
        });
        if (thread) {
            threads_.emplace(id, std::move(*thread));
        } else {
            --running_;
            log::error("wim_dax::managers::history", "Failed to start {}: {}", name,
                       thread.error());
        }
    }
    join_all(ended);
}

std::vector<threads::Thread> ThreadTaskRunner::take_ended() {
    std::vector<threads::Thread> ended;
    for (const std::uint64_t id : ended_) {
        auto found = threads_.find(id);
        ended.push_back(std::move(found->second));
        threads_.erase(found);
    }
    ended_.clear();
    return ended;
}

void ThreadTaskRunner::wait_idle() {
    std::vector<threads::Thread> ended;
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0; });
        ended = take_ended();
    }
    join_all(ended);
}

}  // namespace wim_dax::history
