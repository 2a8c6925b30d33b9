// The process operations under the Reader's scripts: the installer run and its failure texts,
// the capped pipe reads, and interpreter overrides from the environment.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "reader/reader_helper_runner.h"
#include "reader/reader_python_runtime.h"
#include "reader_fixtures.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;
using wim_dax::test::read_file;
using wim_dax::test::write_file;

// Runs small shell scripts and hand-fed pipes through the process layer to fix how a child's end
// is reported and how its output is read. A fixture helper writes the script into a temporary
// home, and the tests compare error texts and the exact bytes kept. The pipe tests write from a
// second thread while the test thread reads, since the reader goes on until the end of the file.
class ReaderProcesses : public testing::Test {
protected:
    // Each call writes to the same path, so a script has to be run before the next one is made.
    fs::path stand_in(const std::string& body) {
        return test::write_script(home_.root() / "python", body);
    }
    wim_dax::test::TempHome home_;
};

TEST_F(ReaderProcesses, TheInstallerRunAndItsFailureTexts) {
    const fs::path log = home_.root() / "log";
    // The script notes `read` if it gets a line from its input, so a log without it shows that the
    // installer has no input to wait on.
    const auto recorder =
        stand_in("echo \"$@\" > \"" + log.string() + "\"\nif read line; then echo read >> \"" +
                 log.string() + "\"; fi\necho noise\n");
    ASSERT_TRUE(run_reader_python_module(recorder, {"install", "a==1"}));
    EXPECT_EQ(read_file(log), "-m pip install a==1\n");

    struct Case {
        const char* name;
        std::string body;
        std::string message;
    };
    const std::string context = "Reader Python module 'pip' failed: ";
    // Standard error is trimmed, and a byte that is not UTF-8 becomes U+FFFD. If nothing is left,
    // the way the process ended takes its place.
    const Case cases[] = {
        {"trimmed stderr", "printf '  boom \\n' >&2\nexit 3\n", context + "boom"},
        {"blank stderr", "printf '  \\n \\n' >&2\nexit 2\n", context + "exit status: 2"},
        {"not UTF-8", "printf 'bad \\377 byte' >&2\nexit 1\n", context + "bad \xEF\xBF\xBD byte"},
        {"killed", "kill -9 $$\n", context + "signal: 9 (SIGKILL)"},
        {"stdout is never used", "echo out\nexit 4\n", context + "exit status: 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failed = run_reader_python_module(stand_in(c.body), {});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), c.message);
    }
    const auto missing = run_reader_python_module("/no/python", {});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Failed to run '/no/python -m pip': "))
        << missing.error();
    // Some reason must follow the prefix; its wording is left open.
    EXPECT_GT(missing.error().size(), std::string("Failed to run '/no/python -m pip': ").size());

    // The wait status holds the signal in its low seven bits and the core dump flag in 0x80, so 6
    // | 128 = 134 describes an abort with a core file and no process has to crash here.
    FinishedChild dumped{.status = {.wait_status = SIGABRT | 0x80}};
    EXPECT_EQ(describe_process_failure("x", dumped), "x: signal: 6 (SIGABRT) (core dumped)");
}

// Writes `bytes` into a fresh pipe from a thread and reads it back with `limit`.
CappedRead through_pipe(std::string bytes, std::uint64_t limit) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // A pipe holds a limited amount, so writing it all before reading could block for good.
    // Closing the write end is what lets the reader see the end.
    std::thread writer([fd = fds[1], bytes = std::move(bytes)] {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const auto wrote = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (wrote <= 0) {
                break;
            }
            // write may accept just a part, so the next round starts after the bytes it took.
            at += static_cast<std::size_t>(wrote);
        }
        ::close(fd);
    });
    auto read = read_pipe_capped(fds[0], limit);
    writer.join();
    return read;
}

TEST_F(ReaderProcesses, CappedReadsKeepTheLimitAndDrainThePipe) {
    struct Case {
        std::size_t written;
        std::uint64_t limit;
        std::size_t kept;
        bool truncated;
    };
    // Reaching the limit exactly is not a truncation, but one byte more is: compare 100 and 101
    // bytes under a limit of 100.
    const Case cases[] = {{0, 0, 0, false},
                          {1, 0, 0, true},
                          {100, 100, 100, false},
                          {101, 100, 100, true},
                          {40000, 16384, 16384, true},
                          {40000, 40000, 40000, false}};
    for (const auto& c : cases) {
        std::string bytes(c.written, 'x');
        if (c.written > 0) {
            // A different last byte shows whether the very end was kept or cut.
            bytes.back() = 'y';
        }
        const auto read = through_pipe(bytes, c.limit);
        EXPECT_EQ(read.bytes, bytes.substr(0, c.kept)) << c.written << "/" << c.limit;
        EXPECT_EQ(read.truncated, c.truncated) << c.written << "/" << c.limit;
    }

    // A writer of 1 MiB under a limit of 10 is read to its end and ends normally.
    const auto script = stand_in("head -c 1048576 /dev/zero\n");
    // The output is far larger than a pipe's usual buffer. A reader that stopped after 10 bytes
    // would leave the child blocked or killed by SIGPIPE instead of exiting with 0.
    auto finished = run_child_captured({.program = script}, std::chrono::seconds(60), 10);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->output.bytes, std::string(10, '\0'));
    EXPECT_TRUE(finished->output.truncated);
    EXPECT_TRUE(WIFEXITED(finished->status.wait_status)) << finished->status.text();
    EXPECT_EQ(WEXITSTATUS(finished->status.wait_status), 0);
}

TEST_F(ReaderProcesses, SignalsInterruptingTheReadsLoseNoByte) {
    struct sigaction action {};
    // SA_RESTART stays unset, as with it the kernel would resume the read and hide the
    // interruption.
    action.sa_handler = [](int) {};  // interrupts a blocked read with EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The signal is aimed at the reading thread; one sent to the whole process could be handled by
    // the writer.
    const pthread_t reader_thread = ::pthread_self();
    std::thread writer([fd = fds[1], reader_thread] {
        for (int i = 0; i < 50; ++i) {
            ::pthread_kill(reader_thread, SIGALRM);
            // The pause keeps the pipe empty for a while, so the reader goes back to waiting
            // between pieces.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::string piece = std::to_string(i) + ",";
            EXPECT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        }
        ::close(fd);
    });
    const auto read = read_pipe_capped(fds[0], 1 << 20);
    // The old handler returns only after the join, because a late SIGALRM under the default action
    // would end the process.
    writer.join();
    ::sigaction(SIGALRM, &previous, nullptr);
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        expected += std::to_string(i) + ",";
    }
    EXPECT_EQ(read.bytes, expected);
    EXPECT_FALSE(read.truncated);
}

TEST_F(ReaderProcesses, InterpreterOverridesFromTheEnvironment) {
    constexpr const char* kName = "WIM_DAX_READER_PYTHON";
    const fs::path file = home_.root() / "py";
    write_file(file, "");
    const fs::path link = home_.root() / "py-link";
    fs::create_symlink(file, link);
    home_.unset_env(kName);
    EXPECT_EQ(env_file_path(kName), std::nullopt);
    // The byte 0xFF never occurs in UTF-8. The file exists, so its name is the sole reason to
    // ignore it.
    const fs::path not_utf8 = home_.root() / "py\xff";
    write_file(not_utf8, "");
    for (const std::string ignored :
         {home_.root().string(), (home_.root() / "missing").string(), not_utf8.string()}) {
        home_.set_env(kName, ignored);
        EXPECT_EQ(env_file_path(kName), std::nullopt) << ignored;
    }
    // A link is returned as given, not as its target.
    for (const fs::path& kept : {file, link}) {
        home_.set_env(kName, kept.string());
        EXPECT_EQ(env_file_path(kName), kept);
    }
}

}  // namespace
}  // namespace wim_dax::reader
