/*
 * Runs queued functions on two pools that share one State, with a single mutex and a single
 * condition variable. The spawn methods append to a queue under the lock and wake the threads;
 * each thread takes a task, releases the lock, runs it and comes back for more. Every thread holds
 * a reference to State, so the queues outlive the TaskRuntime while a detached thread is still
 * finishing.
 */
#include "platform/tasks/task_runtime.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/log/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::tasks {
namespace {

constexpr const char* kLogTarget = "tasks";
constexpr const char* kWorkerName = "task-worker";
constexpr const char* kBlockingName = "task-blocking";

// Catching here lets the thread go on to its next task after a failure.
void run_guarded(const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& error) {
        log::error(kLogTarget, "A background task failed: {}", error.what());
    } catch (...) {
        log::error(kLogTarget, "A background task failed with an unknown error");
    }
}

}  // namespace

struct TaskRuntime::State : std::enable_shared_from_this<State> {
    struct Queue {
        std::deque<std::function<void()>> tasks;
        std::vector<threads::Thread> threads;
        // Threads of this queue that are waiting in work; guarded by the mutex like the other
        // fields.
        std::size_t idle = 0;
    };

    std::mutex mutex;
    std::condition_variable changed;
    Queue workers;
    Queue blocking;
    std::size_t max_blocking = 1;
    bool stopped = false;

    // Called with the lock held.
    bool start_thread(Queue& queue, const char* name) {
        // The captured queue is a member of State, so the shared pointer beside it keeps the
        // reference valid. The new thread first blocks on the mutex that the caller holds.
        auto thread = threads::spawn({.name = name},
                                     [self = shared_from_this(), &queue] { self->work(queue); });
        if (!thread) {
            log::error(kLogTarget, "The task runtime could not start a thread: {}", thread.error());
            return false;
        }
        queue.threads.push_back(std::move(*thread));
        return true;
    }

    void work(Queue& queue) {
        std::unique_lock lock(mutex);
        for (;;) {
            ++queue.idle;
            // Both pools wait on the same condition, so wake-ups use notify_all: notify_one could
            // pick a thread whose own queue is empty.
            changed.wait(lock, [&] { return stopped || !queue.tasks.empty(); });
            --queue.idle;
            // Checked before a task is taken, so tasks still queued at the stop never run.
            if (stopped) {
                return;
            }
            auto task = std::move(queue.tasks.front());
            queue.tasks.pop_front();
            lock.unlock();
            run_guarded(task);
            // The captures go before the lock is taken again: their release may spawn.
            task = nullptr;
            lock.lock();
        }
    }

    // Threads and tasks are moved out under the lock but joined and destroyed after it is
    // released: a worker needs the mutex to see the stop, and a task's captures may call back into
    // the runtime.
    void stop() {
        std::vector<threads::Thread> threads;
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex);
            stopped = true;
            for (Queue* queue : {&workers, &blocking}) {
                std::move(queue->threads.begin(), queue->threads.end(),
                          std::back_inserter(threads));
                queue->threads.clear();
                std::move(queue->tasks.begin(), queue->tasks.end(), std::back_inserter(dropped));
                queue->tasks.clear();
            }
            changed.notify_all();
        }
        // A task cannot wait for its own thread: from inside the runtime the threads are left
        // to end by themselves.
        const std::string& self = threads::current_thread_name();
        // The test goes by thread name, so a thread belonging to another TaskRuntime counts as
        // inside as well.
        const bool inside = self == kWorkerName || self == kBlockingName;
        for (auto& thread : threads) {
            inside ? thread.detach() : thread.join();
        }
    }
};

TaskRuntime::TaskRuntime(TaskRuntimeOptions options) : state_(std::make_shared<State>()) {
    state_->max_blocking = std::max<std::size_t>(1, options.max_blocking_threads);
    std::size_t count = options.workers;
    if (count == 0) {
        // hardware_concurrency may return 0 when the number is unknown; the floor of 2 covers that
        // too.
        count = std::max(2u, std::thread::hardware_concurrency());
    }
    std::lock_guard lock(state_->mutex);
    for (std::size_t i = 0; i < count; ++i) {
        // A failed start only leaves fewer workers; with none at all, spawn refuses every task.
        state_->start_thread(state_->workers, kWorkerName);
    }
}

TaskRuntime::~TaskRuntime() {
    state_->stop();
}

bool TaskRuntime::spawn(std::function<void()> task) {
    std::lock_guard lock(state_->mutex);
    if (state_->stopped || state_->workers.threads.empty()) {
        return false;
    }
    state_->workers.tasks.push_back(std::move(task));
    state_->changed.notify_all();
    return true;
}

bool TaskRuntime::spawn_blocking(std::function<void()> task) {
    std::lock_guard lock(state_->mutex);
    auto& pool = state_->blocking;
    if (state_->stopped) {
        return false;
    }
    pool.tasks.push_back(std::move(task));
    // The new task is already counted. With one idle thread and one task it has not yet picked up,
    // the queue now holds 2, and 1 < 2 asks for another thread.
    const bool needs_thread = pool.idle < pool.tasks.size();
    // A failed start matters only when the pool has no thread at all; otherwise an existing one
    // takes the task later. The lock has been held since the push, so the last entry is still this
    // task.
    if (needs_thread && pool.threads.size() < state_->max_blocking &&
        !state_->start_thread(pool, kBlockingName) && pool.threads.empty()) {
        pool.tasks.pop_back();
        return false;
    }
    state_->changed.notify_all();
    return true;
}

}  // namespace wim_dax::tasks
