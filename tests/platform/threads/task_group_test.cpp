/*
 * Checks a group that owns the threads of its tasks: ending it requests a stop, waits for the
 * tasks and refuses new ones. Tasks may take a stop token, and the interruptible sleep reports
 * through its result whether it ran its full time or was cut short. Long sleeps of an hour stand
 * for tasks that end only when stopped, so a lost stop request would show as a hang.
 */
#include "platform/threads/task_group.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace wim_dax::threads {
namespace {

using namespace std::chrono_literals;

TEST(TaskGroup, DestructionStopsSleepersAndWaitsForEveryTask) {
    std::atomic<int> ended = 0;
    std::atomic<int> stopped = 0;
    const auto started = std::chrono::steady_clock::now();
    {
        TaskGroup group;
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(group.spawn({.name = "sleeper"}, [&](std::stop_token stop) {
                // False means the stop cut the sleep short, so this counter tells stopped sleepers
                // from those that merely ended.
                if (!sleep_for(stop, 1h)) {
                    ++stopped;
                }
                ++ended;
            }));
        }
    }
    EXPECT_EQ(ended.load(), 20);
    EXPECT_EQ(stopped.load(), 20);
    // Far less than the hour each task asked for, with ample room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10min);
}

TEST(TaskGroup, KeepsNamesAndRefusesTasksOnceStopped) {
    TaskGroup group;
    std::promise<std::string> name;
    ASSERT_TRUE(group.spawn({.name = "named-task"},
                            [&name] { name.set_value(std::string(current_thread_name())); }));
    EXPECT_EQ(name.get_future().get(), "named-task");
    group.stop_and_join();
    // The refusal comes back as an error value, and the task's body must not run at all.
    const auto refused = group.spawn({}, [] { FAIL() << "a stopped group ran a task"; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kTaskGroupStopped);
}

TEST(TaskGroup, ThrowingTaskStillCountsAsEnded) {
    TaskGroup group;
    ASSERT_TRUE(group.spawn({.name = "thrower"}, [] { throw std::runtime_error("boom"); }));
    // Becoming idle within the minute shows that the exception was contained and the task no
    // longer counts as running.
    EXPECT_TRUE(group.wait_idle(1min));
}

// The last owner may be one of the group's own tasks: it is not waited for, and the other
// tasks still are.
TEST(TaskGroup, ReleasedFromItsOwnTaskEndsWithoutWaitingForItself) {
    auto group = std::make_shared<TaskGroup>();
    std::atomic<bool> other_ended = false;
    ASSERT_TRUE(group->spawn({}, [&](std::stop_token stop) {
        sleep_for(stop, 1h);
        other_ended = true;
    }));
    std::promise<void> released;
    // The capture copies the pointer, so the test and this task each own the group, and either may
    // let go last. If the task is last, destruction runs on a thread of the group itself and still
    // waits for the sleeper; if the test is last, its own reset waits for both.
    ASSERT_TRUE(group->spawn({}, [&released, owner = group]() mutable {
        owner.reset();
        released.set_value();
    }));
    group.reset();
    // Past this point both owners have let go, so the sleeper has ended in either order.
    released.get_future().get();
    EXPECT_TRUE(other_ended.load());
}

TEST(TaskGroup, StarterRunsItsThreadsInTheGroup) {
    std::atomic<bool> ran = false;
    {
        TaskGroup group;
        const ThreadStarter start = group.starter();
        ASSERT_TRUE(start({.name = "started"}, [&ran] {
            // The delay outlasts the scope, so the flag is set in time only if the group waits for
            // a thread started this way.
            std::this_thread::sleep_for(50ms);
            ran = true;
        }));
    }
    EXPECT_TRUE(ran.load());
}

TEST(TaskGroup, SleepRunsItsWholeTimeWithoutAStop) {
    std::stop_source source;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(sleep_for(source.get_token(), 30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
    source.request_stop();
    // A stop requested beforehand ends the sleep at once instead of after the hour.
    EXPECT_FALSE(sleep_for(source.get_token(), 1h));
}

}  // namespace
}  // namespace wim_dax::threads
