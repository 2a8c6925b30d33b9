/*
 * Starts real short-lived programs through spawn_child and checks what they receive and how they
 * end. A started child is either waited for with wait_for_exit, which gives its status or nothing
 * when the time is up, or handed to reap_later. Either way it has to be collected, or it would
 * stay behind as a zombie.
 */
#include "platform/process/child_spawn.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::process {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Reaped, so that not even a zombie is left.
bool gone(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (fs::exists("/proc/" + std::to_string(pid))) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(ChildSpawn, ArgumentsReachTheProgramAsTheyAreWithNullStreams) {
    test::TempHome home;
    const fs::path out = home.root() / "out.txt";
    // The first argument after the script becomes $0, the output path, and the other three become
    // "$@". The streams are read through $$, the main shell's process number, because inside
    // $(...) the subshell's own output is a pipe, and before the braces redirect the main shell's
    // output.
    auto pid =
        spawn_child({.program = "sh",
                     .argv = {"sh", "-c",
                              "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
                              "{ printf '%s|' \"$@\"; pwd; echo \"$streams\"; } > \"$0\"",
                              out.string(), "a b", "$(touch x)", "'"},
                     .working_dir = home.root()});
    ASSERT_TRUE(pid) << pid.error();
    const auto status = wait_for_exit(*pid, 5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(wait_status_text(*status), "exit status 0");
    EXPECT_EQ(test::read_file(out),
              "a b|$(touch x)|'|" + home.root().string() + "\n/dev/null\n/dev/null\n/dev/null\n");
    // A shell that expanded "$(touch x)" would have made this file in the working folder.
    EXPECT_FALSE(fs::exists(home.root() / "x"));
}

TEST(ChildSpawn, StatusesAndTheTimeLimit) {
    auto failing = spawn_child({.program = "sh", .argv = {"sh", "-c", "exit 3"}});
    ASSERT_TRUE(failing);
    EXPECT_EQ(wait_status_text(wait_for_exit(*failing, 5s).value()), "exit status 3");

    auto slow = spawn_child({.program = "sleep", .argv = {"sleep", "30"}});
    ASSERT_TRUE(slow);
    const auto started = std::chrono::steady_clock::now();
    // Running out of time leaves the child alive and uncollected, so it can still be killed and
    // waited for again below.
    EXPECT_FALSE(wait_for_exit(*slow, 200ms)) << "still running";
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    ::kill(*slow, SIGKILL);
    EXPECT_EQ(wait_status_text(wait_for_exit(*slow, 5s).value()), "signal 9");

    // A program that cannot be found is reported by spawn_child itself and not as a child's exit
    // status.
    EXPECT_EQ(spawn_child({.program = "no-such-program-here", .argv = {"x"}}).error(),
              "No such file or directory");
}

TEST(ChildSpawn, ReapedLaterLeavesNoZombie) {
    // Lives a little longer than the hand-over, so that it ends while reap_later is in charge.
    auto child = spawn_child({.program = "sleep", .argv = {"sleep", "0.2"}});
    ASSERT_TRUE(child);
    reap_later(*child);
    EXPECT_TRUE(gone(*child, 5s));
}

TEST(ChildSpawn, StandardErrorIsLoggedWhenLabelled) {
    test::LogCapture log;
    auto child = spawn_child({.program = "sh",
                              .argv = {"sh", "-c", "echo 'not opened' >&2"},
                              .stderr_label = "opener-test"});
    ASSERT_TRUE(child);
    ASSERT_TRUE(wait_for_exit(*child, 5s));
    // The text reaches the log apart from the child's exit, so it may come a moment later and is
    // polled for.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!log.contains("not opened") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(log.contains("not opened"));
}

}  // namespace
}  // namespace wim_dax::process
