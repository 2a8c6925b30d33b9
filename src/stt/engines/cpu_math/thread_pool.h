#pragma once

// Worker threads for one transcription: they spin briefly between jobs, since a decoder step
// hands them dozens of short jobs in a row, and sleep when none come. Every job comes in many
// more tasks than threads, which the threads take as they get to them, so that a job ends when
// the processor time the machine has free has done it, not when a thread that shares its core
// with another program has done a fixed share.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/threads/thread.h"

namespace wim_dax::stt::engines::cpu_math {

// Ranges per thread of a job: a thread that another program slows leaves the ranges it has not
// begun to the others, where with one range each the whole job would wait for it.
inline constexpr int kBalancingShares = 16;

// Threads for one transcription: one per processor this process may run on, at most
// `at_most`. A process kept to fewer processors than the machine has would otherwise run more
// threads than it has processors, and each job would wait on a thread the system left asleep.
int threads_for_allowed_cpus(int at_most);

class ThreadPool {
public:
    // `n_threads` counts the calling thread, which takes part in every job.
    explicit ThreadPool(int n_threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return static_cast<int>(workers_.size()) + 1; }

    // Ends the workers and starts n_threads - 1 new ones (none for 1).
    void resize(int n_threads);

    // Runs task(i) for every i in [0, n_tasks) and returns when all are done. Each thread takes
    // its own block of the tasks first, then what the others have not begun. The first exception
    // a task throws is rethrown here, after the others have finished.
    void run(int n_tasks, const std::function<void(int)>& task);

    // Splits [0, n) into about equal ranges of whole `grain`s (the last one may be shorter), at
    // most `shares` per thread, and runs body(begin, end) on each.
    void for_range(int64_t n, int64_t grain, int shares,
                   const std::function<void(int64_t, int64_t)>& body);
    void for_range(int64_t n, int64_t grain, const std::function<void(int64_t, int64_t)>& body) {
        for_range(n, grain, kBalancingShares, body);
    }

private:
    void start(int n_threads);
    void stop();
    void work(int self);
    struct Job;
    void take_tasks(Job& job, int self);
    static int take(Job& job, int thread, bool front);
    void run_task(const Job& job, int i);
    void wait_for_workers();
    void leave_job(std::atomic<bool>& in_job);

    std::vector<threads::Thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // The number of jobs posted. A worker marks itself in a job, then checks that the count it
    // saw still holds: so the job it takes tasks from is the latest, or the caller, which waits
    // at the end of each job for the workers in it, waits for this one too. On a line of its
    // own, as every worker polls it.
    alignas(64) std::atomic<uint64_t> generation_{0};
    // Whether worker t is in a job, each on its own line so that the workers joining and
    // leaving do not take turns at one word; a job is done when the caller has found no task
    // left to take and no worker in it.
    struct alignas(64) Presence {
        std::atomic<bool> in_job{false};
    };
    std::unique_ptr<Presence[]> presence_;
    // Set while the caller sleeps at the end of a job, waiting for a worker still in it; the
    // worker that leaves clears it and wakes the caller.
    alignas(64) std::atomic<uint32_t> caller_asleep_{0};
    // Thread t's block of a job's tasks (the caller is 0), a contiguous range split the same way
    // each time, so that a thread gets the same rows of a job and their weights stay in its
    // cache. The tasks [first, end) not yet begun are kept in one word, so that the owner taking
    // from the front and another thread taking from the back never take the same task.
    struct alignas(64) Block {
        std::atomic<uint64_t> tasks{0};
    };
    // Jobs take turns at two of these: a worker late for a job, finding nothing left of it,
    // may still be reading its blocks while the next is set up in the other.
    struct Job {
        std::unique_ptr<Block[]> blocks;
        const std::function<void(int)>* task = nullptr;
    };
    Job jobs_[2];
    std::exception_ptr failure_;
    std::mutex failure_mutex_;
    std::atomic<bool> stopping_{false};
};

}  // namespace wim_dax::stt::engines::cpu_math
