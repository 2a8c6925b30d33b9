#include "platform/threads/task_group.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wim_dax::threads {
namespace {

// The group whose task the calling thread runs, so that the group never waits for itself.
thread_local const void* t_group = nullptr;

void join_all(std::vector<Thread>& threads) {
    for (auto& thread : threads) {
        thread.join();
    }
}

}  // namespace

struct TaskGroup::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::stop_source stop;
    bool closed = false;
    std::uint64_t next_id = 0;
    struct Running {
        Thread thread;
        pthread_t handle;
    };
    // Threads whose task still runs; a thread of the group that stops it is left out.
    std::unordered_map<std::uint64_t, Running> running;
    // Threads whose task has returned, joined by the next caller that passes by.
    std::vector<Thread> ended;

    // Called with the lock held.
    std::vector<Thread> take_ended() { return std::exchange(ended, {}); }

    void finish(std::uint64_t id) {
        std::lock_guard lock(mutex);
        if (const auto found = running.find(id); found != running.end()) {
            ended.push_back(std::move(found->second.thread));
            running.erase(found);
        }
        changed.notify_all();
    }

    // Waits by `wait` (given the lock and the test) until no task runs, then joins the threads
    // that have ended; what `wait` answers.
    template <typename Wait>
    bool wait_idle(Wait wait) {
        std::vector<Thread> done;
        bool idle = false;
        {
            std::unique_lock lock(mutex);
            idle = wait(lock, [this] { return running.empty(); });
            done = take_ended();
        }
        join_all(done);
        return idle;
    }

    // Called with the lock held: a task of this group does not wait for its own thread.
    void leave_out_caller() {
        if (t_group != this) {
            return;
        }
        for (auto it = running.begin(); it != running.end(); ++it) {
            if (pthread_equal(it->second.handle, pthread_self()) != 0) {
                it->second.thread.detach();
                running.erase(it);
                return;
            }
        }
    }
};

TaskGroup::TaskGroup() : state_(std::make_shared<State>()) {}

TaskGroup::~TaskGroup() {
    stop_and_join();
}

std::expected<void, std::string> TaskGroup::spawn(ThreadOptions options,
                                                  std::function<void(std::stop_token)> task) {
    std::vector<Thread> ended;
    std::expected<void, std::string> outcome;
    {
        std::lock_guard lock(state_->mutex);
        ended = state_->take_ended();
        if (state_->closed) {
            outcome = std::unexpected(std::string(kTaskGroupStopped));
        } else {
            const std::uint64_t id = state_->next_id++;
            auto body = [state = state_, id, task = std::move(task)]() mutable {
                t_group = state.get();
                {
                    // Listed by spawn, which holds the lock until then.
                    std::lock_guard lock(state->mutex);
                    state->running.at(id).handle = pthread_self();
                }
                // Marked ended also when the task throws; its captures go first.
                struct Ended {
                    State& state;
                    std::uint64_t id;
                    ~Ended() { state.finish(id); }
                } ended{*state, id};
                std::exchange(task, nullptr)(state->stop.get_token());
            };
            // The lock is held until the thread is listed: its end waits for that.
            auto thread = threads::spawn(std::move(options), std::move(body));
            if (thread) {
                state_->running.emplace(id, State::Running{std::move(*thread), {}});
            } else {
                outcome = std::unexpected(thread.error());
            }
        }
    }
    join_all(ended);
    return outcome;
}

std::expected<void, std::string> TaskGroup::spawn(ThreadOptions options,
                                                  std::function<void()> task) {
    return spawn(std::move(options), [task = std::move(task)](std::stop_token) { task(); });
}

ThreadStarter TaskGroup::starter() {
    return [this](ThreadOptions options, std::function<void()> task) {
        return spawn(std::move(options), std::move(task));
    };
}

void TaskGroup::stop_and_join() {
    std::vector<Thread> ended;
    {
        std::unique_lock lock(state_->mutex);
        state_->closed = true;
        state_->stop.request_stop();
        state_->leave_out_caller();
        state_->changed.wait(lock, [this] { return state_->running.empty(); });
        ended = state_->take_ended();
    }
    join_all(ended);
}

bool TaskGroup::wait_idle(std::chrono::milliseconds timeout) {
    return state_->wait_idle(
        [&](auto& lock, auto idle) { return state_->changed.wait_for(lock, timeout, idle); });
}

void TaskGroup::wait_idle() {
    state_->wait_idle([&](auto& lock, auto idle) {
        state_->changed.wait(lock, idle);
        return true;
    });
}

bool sleep_for(const std::stop_token& stop, std::chrono::nanoseconds duration) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace wim_dax::threads
