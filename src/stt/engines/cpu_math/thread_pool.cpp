#include "stt/engines/cpu_math/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/threads/cpu_affinity.h"

namespace wim_dax::stt::engines::cpu_math {

namespace {

// Polling before a thread goes to sleep: long enough to bridge the gaps between the jobs of a
// decoder step, short enough that a waiting thread gives its core back to whatever else runs
// there. Bounded by time, as a pause instruction takes from a few to over a hundred cycles.
constexpr auto kSpinTime = std::chrono::microseconds(50);
constexpr int kPausesPerClockRead = 64;

void pause() {
#if defined(__x86_64__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Polls `done` for up to kSpinTime; whether it held.
template <typename Done>
bool spin_until(const Done& done) {
    const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
    while (true) {
        for (int i = 0; i < kPausesPerClockRead; ++i) {
            if (done()) {
                return true;
            }
            pause();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return done();
        }
    }
}

// Tasks [first, end) as one word: `end` in the high half.
uint64_t task_range(uint64_t first, uint64_t end) {
    return end << 32 | first;
}

}  // namespace

int threads_for_allowed_cpus(int at_most) {
    const std::size_t allowed = threads::allowed_cpus().size();
    const auto cpus = allowed > 0 ? allowed : std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(static_cast<int>(cpus), 1, std::max(at_most, 1));
}

ThreadPool::ThreadPool(int n_threads) {
    start(n_threads);
}

ThreadPool::~ThreadPool() {
    stop();
}

void ThreadPool::resize(int n_threads) {
    if (n_threads == size()) {
        return;
    }
    stop();
    start(n_threads);
}

void ThreadPool::start(int n_threads) {
    const int workers = std::max(1, n_threads) - 1;
    // New workers see the last job as posted, and must find nothing of it to take.
    for (Job& job : jobs_) {
        job.blocks = std::make_unique<Block[]>(static_cast<std::size_t>(workers) + 1);
    }
    presence_ = std::make_unique<Presence[]>(static_cast<std::size_t>(workers) + 1);
    workers_.reserve(static_cast<std::size_t>(workers));
    // With a thread for every processor the process may use, each worker keeps to one of its
    // own after the first, which is left to the caller. Left free, the threads may be stacked
    // on the processors that are idle when they wake, and the share of a processor that
    // another program keeps busy goes unused: with two of four busy, a job takes twice as long
    // where a third longer would do.
    const std::vector<int> cpus = threads::allowed_cpus();
    const bool spread = cpus.size() > 1 && static_cast<std::size_t>(n_threads) >= cpus.size();
    for (int i = 0; i < workers; ++i) {
        const int cpu = spread ? cpus[static_cast<std::size_t>(i + 1) % cpus.size()] : -1;
        auto thread = threads::spawn({.name = "whisper-worker"}, [this, i, cpu] {
            if (cpu >= 0) {
                threads::keep_to_cpu(cpu);  // where it cannot, the thread runs where it may
            }
            work(i + 1);
        });
        if (!thread) {
            break;  // fewer threads only make the work slower
        }
        workers_.push_back(std::move(*thread));
    }
}

void ThreadPool::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        generation_.fetch_add(1);
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
    workers_.clear();
    stopping_ = false;
}

void ThreadPool::run_task(const Job& job, int i) {
    try {
        (*job.task)(i);
    } catch (...) {
        std::lock_guard lock(failure_mutex_);
        if (!failure_) {
            failure_ = std::current_exception();
        }
    }
}

int ThreadPool::take(Job& job, int thread, bool front) {
    auto& block = job.blocks[static_cast<std::size_t>(thread)].tasks;
    uint64_t tasks = block.load(std::memory_order_acquire);
    while (true) {
        const uint64_t first = tasks & 0xffffffffU;
        const uint64_t end = tasks >> 32;
        if (first >= end) {
            return -1;
        }
        const uint64_t rest = front ? task_range(first + 1, end) : task_range(first, end - 1);
        if (block.compare_exchange_weak(tasks, rest, std::memory_order_acq_rel)) {
            return static_cast<int>(front ? first : end - 1);
        }
    }
}

void ThreadPool::take_tasks(Job& job, int self) {
    for (int i = take(job, self, true); i >= 0; i = take(job, self, true)) {
        run_task(job, i);
    }
    // Then from the far ends of the other blocks, whose owners may be slowed or not yet here.
    const int threads = size();
    for (int k = 1; k < threads; ++k) {
        const int other = (self + k) % threads;
        for (int i = take(job, other, false); i >= 0; i = take(job, other, false)) {
            run_task(job, i);
        }
    }
}

void ThreadPool::work(int self) {
    std::atomic<bool>& in_job = presence_[static_cast<std::size_t>(self)].in_job;
    uint64_t seen = 0;
    while (true) {
        uint64_t posted = seen;
        const bool posted_soon = spin_until([&] {
            posted = generation_.load(std::memory_order_acquire);
            return posted != seen;
        });
        if (!posted_soon) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] {
                posted = generation_.load();
                return stopping_ || posted != seen;
            });
        }
        if (stopping_) {
            return;
        }
        in_job.store(true);
        if (generation_.load() == posted) {
            // Posted and not yet followed by another: whatever of it is left to take.
            seen = posted;
            take_tasks(jobs_[posted % 2], self);
        }
        leave_job(in_job);
    }
}

// Either the caller, about to sleep, sees the worker gone, or the worker sees the caller asleep
// and wakes it: both the stores and the loads below are sequentially consistent.
void ThreadPool::leave_job(std::atomic<bool>& in_job) {
    in_job.store(false);
    if (caller_asleep_.load() != 0 && caller_asleep_.exchange(0) != 0) {
        caller_asleep_.notify_one();
    }
}

void ThreadPool::wait_for_workers() {
    for (std::size_t t = 1; t <= workers_.size(); ++t) {
        std::atomic<bool>& in_job = presence_[t].in_job;
        if (spin_until([&] { return !in_job.load(); })) {
            continue;
        }
        // A worker still in the job after the spin is most likely waiting for its core.
        while (true) {
            caller_asleep_.store(1);
            if (!in_job.load()) {
                break;
            }
            caller_asleep_.wait(1);
        }
        caller_asleep_.store(0, std::memory_order_relaxed);
    }
}

void ThreadPool::run(int n_tasks, const std::function<void(int)>& task) {
    if (n_tasks <= 0) {
        return;
    }
    if (workers_.empty() || n_tasks == 1) {
        for (int i = 0; i < n_tasks; ++i) {
            task(i);
        }
        return;
    }
    // Only the caller changes the generation. The job before last used the same blocks, and
    // the last one's end waited for every worker still in it, so they are free to rewrite.
    const uint64_t generation = generation_.load(std::memory_order_relaxed) + 1;
    Job& job = jobs_[generation % 2];
    job.task = &task;
    // Rounded up, so that the caller has a task when there are fewer than threads.
    const int64_t threads = size();
    const auto first = [&](int64_t t) { return (t * n_tasks + threads - 1) / threads; };
    for (int64_t t = 0; t < threads; ++t) {
        job.blocks[static_cast<std::size_t>(t)].tasks.store(
            task_range(static_cast<uint64_t>(first(t)), static_cast<uint64_t>(first(t + 1))),
            std::memory_order_relaxed);
    }
    failure_ = nullptr;
    generation_.store(generation);
    {
        // A worker that found no job under the mutex is waiting by now, and is woken.
        const std::lock_guard lock(mutex_);
    }
    wake_.notify_all();
    // Once the caller finds no task left, every task has been taken, and those still running
    // are in workers that are in the job.
    take_tasks(job, 0);
    wait_for_workers();
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void ThreadPool::for_range(int64_t n, int64_t grain, int shares,
                           const std::function<void(int64_t, int64_t)>& body) {
    if (n <= 0) {
        return;
    }
    grain = std::max<int64_t>(1, grain);
    const int64_t grains = (n + grain - 1) / grain;
    const int64_t most = size() == 1 ? 1 : int64_t{size()} * std::max(1, shares);
    const int64_t chunks = std::clamp<int64_t>(grains, 1, most);
    const auto edge = [&](int64_t c) { return std::min(n, grains * c / chunks * grain); };
    run(static_cast<int>(chunks), [&](int c) { body(edge(c), edge(c + 1)); });
}

}  // namespace wim_dax::stt::engines::cpu_math
