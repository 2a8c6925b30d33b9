/*
 * Checks that a task runner frees the threads of ended tasks, by comparing process-wide counts
 * from /proc around a thousand tasks, and that its destructor waits for running ones.
 */
#include "history/task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace wim_dax::history {
namespace {

// Linux lists one directory here per thread of the process.
std::size_t live_threads() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Mappings stay behind for a thread that ended but was never joined (its stack), even after
// the kernel has dropped the thread itself.
std::size_t mapping_count() {
    std::ifstream maps("/proc/self/maps");
    std::size_t lines = 0;
    for (std::string line; std::getline(maps, line);) {
        ++lines;
    }
    return lines;
}

TEST(HistoryTaskRunner, EndedTasksLeaveNoThreadsOrStacksBehind) {
    ThreadTaskRunner tasks;
    // A first task brings in what starting a thread sets up once, so that it counts towards the
    // baseline and not as growth.
    tasks.spawn([] {});
    tasks.wait_idle();
    const std::size_t threads_before = live_threads();
    const std::size_t mappings_before = mapping_count();

    std::atomic<int> ran = 0;
    for (int i = 0; i < 1000; ++i) {
        if (i % 2 == 0) {
            tasks.spawn([&ran] { ++ran; });
        } else {
            tasks.spawn_blocking([&ran] { ++ran; });
        }
    }
    tasks.wait_idle();

    EXPECT_EQ(ran.load(), 1000);
    // The slack absorbs unrelated changes in the process, yet stays far below what a thousand
    // leftover threads or stacks would add.
    EXPECT_LE(live_threads(), threads_before + 4);
    EXPECT_LE(mapping_count(), mappings_before + 64);
}

TEST(HistoryTaskRunner, DestructionWaitsForEveryStartedTask) {
    std::atomic<int> ran = 0;
    {
        // The runner goes out of scope while tasks still sleep, so the count reaches 50 only if
        // its destructor waits. The counter is declared outside and outlives them.
        ThreadTaskRunner tasks;
        for (int i = 0; i < 50; ++i) {
            tasks.spawn([&ran] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++ran;
            });
        }
    }
    EXPECT_EQ(ran.load(), 50);
}

}  // namespace
}  // namespace wim_dax::history
