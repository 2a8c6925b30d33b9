/*
 * Exercises a runtime with a fixed set of workers, separate threads for blocking tasks, and a
 * destructor that ends them. Tasks report back through promises, latches and atomics held by the
 * test. The worker count is chosen in each case so that the outcome depends on who may run beside
 * whom: two workers to meet at a latch, or a single one to force tasks into a queue.
 */
#include "platform/tasks/task_runtime.h"

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/threads/thread.h"
#include "support/log_capture.h"

namespace wim_dax::tasks {
namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, TasksRunBesideEachOtherOnNamedWorkers) {
    TaskRuntime runtime({.workers = 2});
    std::latch both_running(2);
    std::promise<std::string> first_name;
    std::promise<std::string> second_name;
    // Each task waits for the other: with one worker this would never end.
    ASSERT_TRUE(runtime.spawn([&] {
        both_running.arrive_and_wait();
        first_name.set_value(threads::current_thread_name());
    }));
    ASSERT_TRUE(runtime.spawn([&] {
        both_running.arrive_and_wait();
        second_name.set_value(threads::current_thread_name());
    }));
    auto first = first_name.get_future();
    ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(first.get(), "task-worker");
    // This needs no time limit of its own: the first name exists only once both tasks have passed
    // the latch.
    EXPECT_EQ(second_name.get_future().get(), "task-worker");
}

TEST(TaskRuntime, BlockingTasksGetThreadsOfTheirOwnBeyondTheWorkers) {
    TaskRuntime runtime({.workers = 1, .max_blocking_threads = 8});
    // The latch opens only when all six tasks run at once, so the single worker could not carry
    // them; six still fits under the limit of eight. More tasks than the limit would leave the
    // latch closed.
    constexpr int kTasks = 6;
    std::latch all_running(kTasks);
    std::atomic<int> done{0};
    for (int i = 0; i < kTasks; ++i) {
        ASSERT_TRUE(runtime.spawn_blocking([&] {
            all_running.arrive_and_wait();
            ++done;
        }));
    }
    // The counter rises after the latch opens, so the test polls for it, but for 5 seconds at
    // most.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (done.load() < kTasks && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(done.load(), kTasks);
}

TEST(TaskRuntime, AFailingTaskIsLoggedAndTheWorkerGoesOn) {
    test::LogCapture logs;
    // With a single worker the second task comes after the throwing one, so its promise shows that
    // the worker outlived the exception. The capture above is declared first and so outlives the
    // runtime.
    TaskRuntime runtime({.workers = 1});
    ASSERT_TRUE(runtime.spawn([] { throw std::runtime_error("disk on fire"); }));
    std::promise<void> next;
    ASSERT_TRUE(runtime.spawn([&] { next.set_value(); }));
    EXPECT_EQ(next.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(logs.count(log::Level::Error, "A background task failed: disk on fire"), 1u);
}

TEST(TaskRuntime, StoppingWaitsForRunningTasksAndDropsQueuedOnes) {
    std::atomic<bool> running_finished{false};
    std::atomic<bool> queued_ran{false};
    std::promise<void> started;
    {
        // The first task keeps the only worker busy for 100 ms, so the second is still queued when
        // the scope ends.
        TaskRuntime runtime({.workers = 1});
        ASSERT_TRUE(runtime.spawn([&] {
            started.set_value();
            std::this_thread::sleep_for(100ms);
            running_finished = true;
        }));
        ASSERT_TRUE(runtime.spawn([&] { queued_ran = true; }));
        // Without this wait the runtime could be destroyed while the first task was itself still
        // queued, and it would be dropped too.
        started.get_future().wait();
    }
    EXPECT_TRUE(running_finished.load());
    EXPECT_FALSE(queued_ran.load());
}

TEST(TaskRuntime, ATaskMayReleaseTheLastReferenceToItsRuntime) {
    auto runtime = std::make_shared<TaskRuntime>(TaskRuntimeOptions{.workers = 1});
    std::promise<void> released;
    std::weak_ptr<TaskRuntime> watch = runtime;
    // Fetched before the move below empties the shared pointer that the call would otherwise go
    // through.
    auto* raw = runtime.get();
    ASSERT_TRUE(raw->spawn([owned = std::move(runtime), &released]() mutable {
        // Runs the runtime's destructor on its own worker, where joining that worker would mean
        // waiting for itself.
        owned.reset();
        released.set_value();
    }));
    EXPECT_EQ(released.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(watch.expired());
    // The worker returns to a state it still shares; give it the moment to end cleanly.
    std::this_thread::sleep_for(50ms);
}

}  // namespace
}  // namespace wim_dax::tasks
