#include "platform/process/process_tree.h"

#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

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

}  // namespace
}  // namespace wim_dax::process
