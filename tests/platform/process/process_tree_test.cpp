#include "platform/process/process_tree.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

namespace wim_dax::process {
namespace {

// A child that waits until the test lets it end.
pid_t waiting_child() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::pause();
        ::_exit(0);
    }
    return pid;
}

void end(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Launches more than a clock tick apart keep their order; a process that has gone has no start
// any more.
TEST(ProcessTree, StartTimesFollowTheOrderOfTheLaunches) {
    const auto own = process_start_ticks(::getpid());
    ASSERT_TRUE(own);
    const pid_t first = waiting_child();
    const timespec pause{0, 30'000'000};  // three clock ticks of 10 ms between the launches
    ::nanosleep(&pause, nullptr);
    const pid_t second = waiting_child();
    const auto first_start = process_start_ticks(first);
    const auto second_start = process_start_ticks(second);
    ASSERT_TRUE(first_start && second_start);
    EXPECT_LE(*own, *first_start);
    EXPECT_LT(*first_start, *second_start);
    end(first);
    end(second);
    EXPECT_EQ(process_start_ticks(first), std::nullopt);
}

// A child made now started, on the steady clock, between the moments before and after its launch,
// within the clock tick the start is counted in; a start that lies ahead has no moment.
TEST(ProcessTree, AStartIsPlacedOnTheSteadyClock) {
    const auto tick = std::chrono::milliseconds(1000 / ::sysconf(_SC_CLK_TCK));
    const auto before = std::chrono::steady_clock::now();
    const pid_t child = waiting_child();
    const auto after = std::chrono::steady_clock::now();
    const auto ticks = process_start_ticks(child);
    end(child);
    ASSERT_TRUE(ticks);
    const auto started = steady_time_of_start(*ticks);
    ASSERT_TRUE(started);
    EXPECT_GE(*started, before - 2 * tick);
    EXPECT_LE(*started, after + tick);
    EXPECT_EQ(steady_time_of_start(*ticks + 1'000'000'000), std::nullopt);
}

// A process may end between the opening of its /proc file and the reading of it; the reading
// then fails, and the process counts as gone. Children that end at once are reaped by another
// thread while this one reads them, so that some of the reads meet that moment.
TEST(ProcessTree, AProcessThatEndsWhileItIsReadIsGone) {
    constexpr int kChildren = 100;
    std::atomic<bool> forked_all{false};
    std::thread reaper([&] {
        // Until no child is left once the last has been made.
        while (::waitpid(-1, nullptr, 0) > 0 || errno != ECHILD || !forked_all.load()) {
        }
    });
    int thrown = 0;
    for (int i = 0; i < kChildren; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(0);
        }
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            break;
        }
        try {
            // Through its end and its time as a zombie, until it has gone.
            while (process_start_ticks(child)) {
            }
            EXPECT_FALSE(process_running(child));
        } catch (const std::exception&) {
            ++thrown;
        }
    }
    forked_all = true;
    reaper.join();
    EXPECT_EQ(thrown, 0) << "reads of an ending process failed with an exception";
}

}  // namespace
}  // namespace wim_dax::process
