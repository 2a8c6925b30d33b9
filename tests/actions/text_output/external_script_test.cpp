/*
 * Runs real shell scripts through paste_via_external_script and checks what they receive, what
 * they leave behind and which sentence a failure gives. The fixture points TMPDIR at a folder of
 * its own, so an empty folder after a call shows that the log files were removed or never made.
 * Scripts report back through files in the temporary home, outside that folder, which the test
 * reads once the call has returned. The two time-out tests each wait out the real five-second
 * limit.
 */
#include "actions/text_output/external_script.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::actions::text_output {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Scripts run with a temporary folder of the test's own, so their log files can be watched.
class ExternalScript : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = home_.root() / "tmp";
        fs::create_directories(tmp_);
        const char* saved = std::getenv("TMPDIR");
        // The value is copied into a string because the setenv that follows may invalidate the
        // pointer from getenv. An unset variable is kept as nullopt, apart from an empty one, so
        // that TearDown can unset it again.
        saved_tmpdir_ = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
        ::setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_tmpdir_)
            ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // The counter gives each script in a test its own file, script-1.sh, script-2.sh and so on, so
    // a later one never overwrites an earlier one. Mode 0700 meets the execute and write rules of
    // the path check.
    std::string script(const std::string& body) {
        const fs::path path = home_.root() / ("script-" + std::to_string(++scripts_) + ".sh");
        test::write_file(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0700);
        return path.string();
    }

    bool tmp_is_empty() const { return fs::is_empty(tmp_); }

    test::TempHome home_;
    fs::path tmp_;
    std::optional<std::string> saved_tmpdir_;
    int scripts_ = 0;
};

TEST_F(ExternalScript, ExitStatusAndOutputsMakeTheResult) {
    struct Case {
        std::string body;
        std::optional<std::string> error;  // with the script path for {}
    };
    const std::string long_output(20000, 'a');
    // A case without an error must succeed. The grep case exits with 9 unless a whole input line
    // equals the text, so it also proves delivery. A script killed by a signal has no exit code
    // and is reported as None. Byte 0xFF (octal 377) is not valid UTF-8 and comes back as U+FFFD.
    // Of 20000 bytes of output, the first 16384 are kept and the truncation mark follows.
    const std::vector<Case> cases = {
        {"exit 0", std::nullopt},
        {"grep -qx 'the text' || exit 9", std::nullopt},
        {"exit 3", "External script '{}' failed with exit code 3. stderr: , stdout: "},
        {"echo '  out  '; echo ' err ' >&2; exit 1",
         "External script '{}' failed with exit code 1. stderr: err, stdout: out"},
        {"kill -9 $$", "External script '{}' failed with exit code None. stderr: , stdout: "},
        {"printf 'bad \\377 byte'; exit 2",
         "External script '{}' failed with exit code 2. stderr: , stdout: bad \uFFFD byte"},
        {"head -c 20000 /dev/zero | tr '\\0' a; exit 1",
         "External script '{}' failed with exit code 1. stderr: , stdout: " +
             long_output.substr(0, 16384) + " ... [truncated]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string path = script(c.body);
        auto result = paste_via_external_script("the text", path);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), fmt::format(fmt::runtime(*c.error), path));
        } else {
            EXPECT_TRUE(result) << result.error();
        }
        EXPECT_TRUE(tmp_is_empty()) << "log files are removed";
    }
}

TEST_F(ExternalScript, LogFilesAreOwnerOnly) {
    const fs::path modes = home_.root() / "modes";
    // The script itself lists the modes, since the log files exist only while it runs.
    const std::string path =
        script("stat -c '%a %n' \"$TMPDIR\"/wim-dax-external-script-* > '" + modes.string() + "'");
    ASSERT_TRUE(paste_via_external_script("x", path));
    const std::string listed = test::read_file(modes);
    EXPECT_NE(listed.find("600 " + tmp_.string() + "/wim-dax-external-script-"), std::string::npos)
        << listed;
    EXPECT_NE(listed.find("-stdout.log"), std::string::npos) << listed;
    EXPECT_NE(listed.find("-stderr.log"), std::string::npos) << listed;
    // Position 0 covers the first listed file, and the match after a newline covers the second.
    EXPECT_EQ(listed.find("600 "), 0U);
    EXPECT_NE(listed.find("\n600 "), std::string::npos) << "both files are 0600: " << listed;
}

TEST_F(ExternalScript, HangingScriptIsKilledAfterFiveSeconds) {
    const fs::path pid_file = home_.root() / "pid";
    // exec replaces the shell with sleep under the same process id, so the number written by $$ is
    // that of the process still running when time runs out.
    const std::string path =
        script("echo waiting; echo $$ > '" + pid_file.string() + "'; exec sleep 600");
    const auto started = Clock::now();
    auto result = paste_via_external_script("x", path);
    const auto took = Clock::now() - started;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "External script '" + path +
                                  "' timed out after 5 seconds. stderr: , stdout: waiting");
    EXPECT_GE(took, std::chrono::seconds(5));
    // A hang guard, far below the script's ten minutes.
    EXPECT_LT(took, std::chrono::seconds(60));
    // Signal 0 only asks whether the process exists. An ended child that nobody has waited for
    // still counts as existing, so this also requires the child to have been reaped.
    const pid_t pid = std::stoi(test::read_file(pid_file));
    EXPECT_NE(::kill(pid, 0), 0) << "the child is gone";
    EXPECT_TRUE(tmp_is_empty());
}

TEST_F(ExternalScript, TimeOutEndsWhatTheScriptStarted) {
    const fs::path pid_file = home_.root() / "grandchild";
    // The background sleep writes its own id through $!, and the 10-second sleep keeps the shell
    // alive past the limit. Killing the shell alone would leave the 30-second sleep running.
    const std::string path = script("sleep 30 & echo $! > '" + pid_file.string() + "'; sleep 10");
    auto result = paste_via_external_script("x", path);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().ends_with("timed out after 5 seconds. stderr: , stdout: "))
        << result.error();
    const pid_t grandchild = std::stoi(test::read_file(pid_file));
    EXPECT_TRUE(test::wait_until_ended(grandchild)) << "the script's own child is gone too";
}

// The text never appears among the script's arguments, which every local user can read.
TEST_F(ExternalScript, TextArrivesOnStandardInputAlone) {
    std::string long_text;
    // The phrase is 30 bytes, so the loop stops at 6827 repeats, 204810 bytes. That is more than a
    // Linux pipe holds by default (64 KiB) and more than Linux accepts as a single argument (128
    // KiB).
    while (long_text.size() < 200 * 1024)
        long_text += "the words of a long dictation ";
    const fs::path input = home_.root() / "input";
    const fs::path arguments = home_.root() / "arguments";
    // cat returns only at end of input, so the sender has to close its end or the script would run
    // into the time-out.
    const std::string path =
        script("cat > '" + input.string() + "'; echo $# > '" + arguments.string() + "'");
    for (const std::string& payload : {std::string("-n not an option"), long_text}) {
        auto result = paste_via_external_script(payload, path);
        ASSERT_TRUE(result) << result.error();
        // Comparing inside EXPECT_TRUE keeps two 200 KiB strings out of a failure message.
        EXPECT_TRUE(test::read_file(input) == payload);
        EXPECT_EQ(test::read_file(arguments), "0\n");
    }
}

TEST_F(ExternalScript, ScriptHoldsNoneOfOurDescriptors) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);  // inheritable on purpose
    // pipe sets no close-on-exec flag, so the write end would survive into the script unless it is
    // closed on the way. Exit code 7 then turns a leaked descriptor into a failed result.
    const std::string path = script(fmt::format("[ -e /proc/$$/fd/{} ] && exit 7; exit 0", fds[1]));
    auto result = paste_via_external_script("x", path);
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_TRUE(result) << result.error();
}

// Programs the system ships that run what arrives on their input (shells, editors, debuggers,
// interpreters, launchers), and a compiled program of the user's own: none is started, whatever
// its name, while the user's own "#!" script gets the same text on its standard input.
TEST_F(ExternalScript, OnlyAScriptOfTheUsersOwnIsGivenTheText) {
    const fs::path marker = home_.root() / "ran-as-commands";
    // One line in the command language of each kind of program below.
    const std::string payload = fmt::format(
        "touch {0}\n!touch {0}\n.shell touch {0}\nshell touch {0}\nexec touch {0}\n"
        "import os; os.system('touch {0}')\n",
        marker.string());
    // The copy belongs to the user, has mode 0700 and bears a neutral name, so neither owner, mode
    // nor name explains its refusal.
    const fs::path compiled = home_.root() / "paste-helper";
    fs::copy_file("/usr/bin/env", compiled);
    ::chmod(compiled.c_str(), 0700);
    std::vector<std::string> refused = {compiled.string()};
    for (const char* program :
         {"unshare",   "script", "newgrp",  "ed",      "gdb",     "sqlite3", "tclsh8.6",
          "vim.basic", "ex",     "vi",      "nsenter", "wish8.6", "bwrap",   "sh",
          "bash",      "env",    "python3", "perl",    "busybox", "pdb3"}) {
        // Installed programs differ between machines, so absent ones are skipped.
        if (fs::exists(fs::path("/usr/bin") / program)) {
            refused.push_back((fs::path("/usr/bin") / program).string());
        }
    }
    // The count includes the copied program, so at least nine of the twenty listed must be
    // present; otherwise the loop could pass after checking almost nothing.
    ASSERT_GE(refused.size(), 10U) << "most of the programs are installed here";
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        auto result = paste_via_external_script(payload, path);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  "External script must be a script of your own, not the program '" +
                      fs::canonical(path).filename().string() +
                      "': it would run the dictated text as commands.");
        // The marker would appear if a program had run its line of the payload.
        EXPECT_FALSE(fs::exists(marker));
    }
    EXPECT_TRUE(tmp_is_empty()) << "nothing was started";

    const fs::path input = home_.root() / "input";
    const fs::path arguments = home_.root() / "arguments";
    // With no arguments, echo "$@" prints a bare newline, which is the content expected below.
    const std::string own =
        script("cat > '" + input.string() + "'; echo \"$@\" > '" + arguments.string() + "'");
    auto result = paste_via_external_script(payload, own);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(test::read_file(input), payload);
    EXPECT_EQ(test::read_file(arguments), "\n") << "no argument";
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ExternalScript, UnusablePathIsRefusedBeforeAnythingRuns) {
    const std::string path = script("exit 0");
    ::chmod(path.c_str(), 0600);
    auto result = paste_via_external_script("x", path);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "External script file must be executable.");
    EXPECT_EQ(paste_via_external_script("x", "relative.sh").error(),
              "External script path must be absolute.");
    EXPECT_TRUE(tmp_is_empty());
}

}  // namespace
}  // namespace wim_dax::actions::text_output
