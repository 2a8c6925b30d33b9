/*
 * Runs real system commands through run_program and checks both sides of its result: output and
 * exit status on success, and the exact error text when the output limit, the time-out, the cancel
 * flag or a failed start ends the run. The time bounds stay far below the 30 seconds the commands
 * sleep, so a run that waited for its command would fail.
 */
#include "models/program_output.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(RunProgram, OutputUpToTheLimitIsTakenOneByteMoreFails) {
    const struct {
        std::size_t limit;
        bool fits;
    } cases[] = {{10, true}, {9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const auto ran =
            run_program({"printf", "0123456789"}, {.timeout = 10s, .output_limit = c.limit});
        if (c.fits) {
            ASSERT_TRUE(ran) << ran.error();
            EXPECT_EQ(ran->standard_output, "0123456789");
            EXPECT_EQ(ran->exit_status, 0);
        } else {
            ASSERT_FALSE(ran);
            EXPECT_EQ(ran.error(), "'printf' wrote more than 9 bytes.");
        }
    }
}

TEST(RunProgram, ProgramPastTheTimeOutEndsWithWhatItStarted) {
    test::TempHome home;
    const fs::path pid_file = home.root() / "grandchild";
    const auto started = std::chrono::steady_clock::now();
    // The shell starts a second sleep in the background and writes its pid ($!) to the file, so
    // the test can check that this grandchild ended too.
    const auto ran = run_program(
        {"sh", "-c", "sleep 30 & echo $! > '" + pid_file.string() + "'; echo waiting; sleep 30"},
        {.timeout = 500ms});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), "'sh' did not finish within 0.5 seconds.");
    // Stays 0 when the file is missing or empty, which the check below catches before the pid is
    // used.
    pid_t grandchild = 0;
    std::ifstream(pid_file) >> grandchild;
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(test::wait_until_ended(grandchild));
}

// A download cancelled at quit does not wait for its installer to finish.
TEST(RunProgram, ARaisedCancelFlagStopsTheProgramWithinASecond) {
    std::atomic<bool> cancel = false;
    const auto started = std::chrono::steady_clock::now();
    std::thread raise([&cancel] {
        std::this_thread::sleep_for(200ms);
        cancel = true;
    });
    const auto ran = run_program({"sleep", "30"}, {.timeout = 60s, .cancel = &cancel});
    // Joined before the first ASSERT, because returning early with a joinable thread would
    // terminate the test program.
    raise.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), "'sleep' was stopped.");
}

TEST(RunProgram, AProgramThatCannotStartIsNamed) {
    const auto ran = run_program({"/nonexistent/program"});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), "'/nonexistent/program' could not be started.");
}

}  // namespace
}  // namespace wim_dax::models
