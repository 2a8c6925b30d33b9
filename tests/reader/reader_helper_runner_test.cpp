// The helper runner against small shell programs that flood, hang, fail and die.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "reader/reader_helper_runner.h"
#include "reader_fixtures.h"
#include "support/temp_home.h"

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;
using wim_dax::test::read_file;

// Runs short shell scripts through run_reader_helper() and checks what comes back: the captured
// output, or an error with its sentence and its fatal flag. Scripts are written into a temporary
// home and started directly as programs. Going past the output cap, the time limit or a limit set
// on the command is fatal, while an ordinary failing exit or a program that cannot be started is
// not. One test also follows the process ids that its script wrote down, to see that nothing is
// left running.
class ReaderHelperRunner : public testing::Test {
protected:
    // Runs `body` as a shell script with a cap of 1,000 bytes and the given time limit.
    std::expected<std::string, ReaderHelperError> run(const std::string& body,
                                                      std::uint64_t limit_seconds = 60) {
        const auto script = test::write_script(home_.root() / "helper.sh", body);
        return run_reader_helper({.program = script}, limit_seconds, 1000);
    }

    wim_dax::test::TempHome home_;
};

TEST_F(ReaderHelperRunner, OutputCapAndFailureTexts) {
    // A case with an output expects success; without one, message and fatal describe the failure.
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> output;
        std::string message;
        bool fatal = false;
    };
    // The cap is inclusive: 1000 bytes pass and 1001 do not. Going over it outweighs both the
    // failing status and the text on standard error. That text is cut to 65,536 of its 204,800
    // bytes, and when it is blank the exit status or signal is reported instead. In the last case,
    // cat would wait for input until the time limit if standard input were left open.
    const Case cases[] = {
        {"exactly the cap", "head -c 1000 /dev/zero\n", std::string(1000, '\0'), ""},
        {"one byte more", "head -c 1001 /dev/zero\n", std::nullopt,
         "This document produced too much data to open safely.", true},
        {"more than the cap and a failure", "head -c 5000 /dev/zero\necho bad >&2\nexit 1\n",
         std::nullopt, "This document produced too much data to open safely.", true},
        {"long standard error", "head -c 204800 /dev/zero | tr '\\0' e >&2\nexit 1\n", std::nullopt,
         std::string(65536, 'e')},
        {"blank standard error", "printf '   \\n  ' >&2\nexit 2\n", std::nullopt,
         "Reader helper exited with status exit status: 2"},
        {"killed", "kill -9 $$\n", std::nullopt,
         "Reader helper exited with status signal: 9 (SIGKILL)"},
        {"standard input is at its end", "cat\necho done\n", std::string("done\n"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = run(c.body);
        if (c.output) {
            ASSERT_TRUE(got) << got.error().message;
            EXPECT_EQ(*got, *c.output);
            // The checks below read the error, which a successful result does not have.
            continue;
        }
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message, c.message);
        EXPECT_EQ(got.error().fatal, c.fatal);
    }
}

// Gone, or a zombie waiting for a parent that is not ours.
bool process_ended(const std::string& pid) {
    // The line reads like '123 (sleep) Z 1'. The name in brackets may itself contain a bracket and
    // a space, so the last ') ' is searched for and the state is the letter after it. An empty
    // text means the process has gone.
    const std::string stat = read_file("/proc/" + pid + "/stat");
    const auto state = stat.rfind(") ");
    return stat.empty() || (state != std::string::npos && stat.substr(state + 2, 1) == "Z");
}

TEST_F(ReaderHelperRunner, TimeLimitKillsAndReapsTheChildAndWhatItStarted) {
    const fs::path pid_file = home_.root() / "pid";
    const fs::path started_file = home_.root() / "started";
    const auto started = std::chrono::steady_clock::now();
    // The script records its own id and that of a background sleep, then waits, so both are alive
    // when the limit of one second strikes.
    const auto got = run("echo $$ > '" + pid_file.string() + "'\nsleep 300 &\necho $! > '" +
                             started_file.string() + "'\nwait\n",
                         1);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "This document took too long to process and was stopped.");
    EXPECT_TRUE(got.error().fatal);
    // The limit is 1 s; a hang guard, far below the 300 s the script asks.
    EXPECT_LT(took, std::chrono::seconds(15));
    // echo ends the id with a newline, which must not get into the /proc path.
    const auto first_line = [](const fs::path& file) {
        const std::string text = read_file(file);
        return text.substr(0, text.find('\n'));
    };
    const std::string pid = first_line(pid_file);
    ASSERT_FALSE(pid.empty());
    // A killed child that nobody waited for would keep its /proc entry as a zombie, so a missing
    // entry shows that it was reaped too.
    EXPECT_FALSE(fs::exists("/proc/" + pid));
    const std::string grandchild = first_line(started_file);
    ASSERT_FALSE(grandchild.empty());
    // The sleep is not a child of this process, and when it is reaped is up to another, so its end
    // is polled for up to ten seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!process_ended(grandchild) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(process_ended(grandchild)) << "the helper's own child outlived it";
}

// The limits a command sets hold the helper: out of processor time it is stopped with the time
// limit's sentence, out of address space its allocation fails and it says so by its status.
TEST_F(ReaderHelperRunner, AHelperPastItsOwnLimitsIsRefusedWithTheirSentences) {
    // The busy loop burns its one second of processor time long before the 60 seconds allowed by
    // the clock. In the second case, 1 << 30 asks for 1 GiB under a ceiling of 256 MiB, so python3
    // fails and the script answers with the agreed status.
    const struct {
        const char* name;
        std::string body;
        ChildCommand limits;
        std::string message;
    } cases[] = {
        {"processor time",
         "while :; do :; done\n",
         {.cpu_time_limit = 1},
         "This document took too long to process and was stopped."},
        {"address space",
         "python3 -c 'b = bytearray(1 << 30)' 2>/dev/null || exit " +
             std::to_string(kHelperOutOfMemoryStatus) + "\n",
         {.address_space_limit = std::uint64_t{256} << 20},
         "This document produced too much data to open safely."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the table is constant and the command is moved into the runner.
        ChildCommand command = c.limits;
        command.program = test::write_script(home_.root() / "limited.sh", c.body);
        const auto got = run_reader_helper(std::move(command), 60, 1000);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message, c.message);
        EXPECT_TRUE(got.error().fatal);
    }
}

TEST_F(ReaderHelperRunner, AMissingProgramIsNotFatal) {
    const auto got = run_reader_helper({.program = home_.root() / "absent"}, 5, 100);
    ASSERT_FALSE(got);
    // Only the start of the sentence is fixed; the reason after it is left open.
    EXPECT_TRUE(got.error().message.starts_with("Failed to start Reader helper: "))
        << got.error().message;
    EXPECT_FALSE(got.error().fatal);
}

}  // namespace
}  // namespace wim_dax::reader
