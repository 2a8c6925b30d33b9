#include "platform/process/stderr_drain.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "support/log_capture.h"

extern char** environ;

namespace wim_dax::process {
namespace {

struct Child {
    pid_t pid = -1;
    posix::UniqueFd stderr_pipe;
};

// Runs `script` in sh with its standard error on a pipe the test reads.
Child start_shell(const std::string& script) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    Child child;
    EXPECT_EQ(
        posix_spawn(&child.pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ),
        0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    child.stderr_pipe.reset(fds[0]);
    return child;
}

int wait_for_exit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The drain runs on its own thread; the tail is complete once the last line is there.
bool wait_for_tail(const StderrTail& tail, std::string_view last) {
    for (int i = 0; i < 500; ++i) {
        if (stderr_tail(tail, 1'000'000).ends_with(last)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A child's last words are still in the pipe when its exit is noticed; the tail of an ended
// child must hold them, each time.
TEST(StderrDrain, AnEndedChildsLastLinesAreInItsTail) {
    for (int run = 0; run < 20; ++run) {
        Child child = start_shell("echo 'custom server ran' >&2; exit 3");
        const StderrTail tail = spawn_stderr_drain("ended", std::move(child.stderr_pipe));
        ASSERT_EQ(wait_for_exit(child.pid), 3);
        ASSERT_EQ(stderr_tail_after_exit(tail, 1000), "custom server ran") << "run " << run;
    }
}

TEST(StderrDrain, AChildStillWritingIsWaitedForOnlyBriefly) {
    Child child = start_shell("exec sleep 600");
    const StderrTail tail = spawn_stderr_drain("running", std::move(child.stderr_pipe));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(stderr_tail_after_exit(tail, 1000), "");
    // A hang guard against a drain that waited for the child's end, ten minutes away.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10 * kExitDrainWait);
    ::kill(child.pid, SIGKILL);
    wait_for_exit(child.pid);
}

TEST(StderrDrain, KeepsTheLast80LinesAndLogsEach) {
    test::LogCapture logs;
    auto child =
        start_shell("i=1; while [ $i -le 81 ]; do echo \"line $i  \" >&2; i=$((i+1)); done");
    const auto tail = spawn_stderr_drain("speech-runtime", std::move(child.stderr_pipe));
    EXPECT_EQ(wait_for_exit(child.pid), 0);
    ASSERT_TRUE(wait_for_tail(tail, "line 81  "));

    const std::string kept = stderr_tail(tail, 1'000'000);
    EXPECT_TRUE(kept.starts_with("line 2  \nline 3  \n")) << "line 1 was dropped";
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 79) << "80 lines, no final line feed";
    EXPECT_EQ(logs.count(log::Level::Debug, "speech-runtime: line "), 81u);
    EXPECT_TRUE(logs.contains("speech-runtime: line 81")) << "logged without trailing space";
    EXPECT_FALSE(logs.contains("speech-runtime: line 81 "));
}

TEST(StderrDrain, InvalidUtf8NeitherEndsTheDrainNorKillsTheChild) {
    test::LogCapture logs;
    // After the broken line the child writes 100 more; a drain that stopped reading would let
    // the pipe close, and the child's next write would end it with SIGPIPE.
    auto child = start_shell(
        "printf 'bad \\377\\376 bytes\\n' >&2; i=1; while [ $i -le 100 ]; do echo \"after $i\" "
        ">&2; "
        "i=$((i+1)); done; exit 7");
    const auto tail = spawn_stderr_drain("say-tts", std::move(child.stderr_pipe));
    EXPECT_EQ(wait_for_exit(child.pid), 7) << "the child ran to its end";
    ASSERT_TRUE(wait_for_tail(tail, "after 100"));
    EXPECT_EQ(logs.count(log::Level::Debug, "say-tts: after "), 100u);
    EXPECT_EQ(logs.count(log::Level::Debug, "say-tts: bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"), 1u)
        << "each broken byte becomes U+FFFD";
}

TEST(StderrDrain, ALastLineWithoutLineFeedArrivesAtTheEnd) {
    auto child = start_shell("printf 'first\\nno end' >&2");
    const auto tail = spawn_stderr_drain("gemma-stt", std::move(child.stderr_pipe));
    wait_for_exit(child.pid);
    ASSERT_TRUE(wait_for_tail(tail, "first\nno end"));
}

TEST(StderrTail, CutsToTheLastCharacters) {
    const auto tail = std::make_shared<StderrTailLines>();
    EXPECT_EQ(stderr_tail(tail, 10), "");
    for (const char* line : {"a", "b", "c"}) {
        tail->append(line);
    }
    EXPECT_EQ(stderr_tail(tail, 3), "b\nc");
    EXPECT_EQ(stderr_tail(tail, 5), "a\nb\nc");
    EXPECT_EQ(stderr_tail(tail, 500), "a\nb\nc");

    const auto wide = std::make_shared<StderrTailLines>();
    wide->append("grüße");  // 5 characters, 7 bytes
    EXPECT_EQ(stderr_tail(wide, 3), "üße") << "counted in characters, never cut inside one";
    EXPECT_EQ(stderr_tail(wide, 0), "");
}

TEST(StderrDrain, LinesUpToTheLimitAreKeptWholeLongerOnesCut) {
    // Ten bytes pass, eleven are cut once; the rest of a cut line never comes back as a line.
    auto child = start_shell("printf 'aaaaaaaaaa\\nbbbbbbbbbbbbbbbbbbbbbbb\\nend\\n' >&2");
    const auto tail = spawn_stderr_drain("limit", std::move(child.stderr_pipe), 10);
    EXPECT_EQ(wait_for_exit(child.pid), 0);
    ASSERT_TRUE(wait_for_tail(tail, "end")) << stderr_tail(tail, 1000);
    EXPECT_EQ(stderr_tail(tail, 1000), "aaaaaaaaaa\nbbbbbbbbbb [line cut at 10 bytes]\nend");
}

}  // namespace
}  // namespace wim_dax::process
