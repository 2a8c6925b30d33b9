#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::test {
namespace {

using namespace std::chrono_literals;

std::vector<pid_t> pids_in(const std::filesystem::path& file) {
    std::vector<pid_t> pids;
    std::ifstream in(file);
    for (pid_t pid = 0; in >> pid;) {
        pids.push_back(pid);
    }
    return pids;
}

bool running(pid_t pid) {
    return !wait_until_ended(pid, 0ms);
}

// Runs a small test program, without the mark of this test, that starts `line`; once `count`
// pids are in `file`, kills the child as ctest kills a test that ran out of time.
std::vector<pid_t> kill_child_that_left(const std::string& line, const std::filesystem::path& file,
                                        std::size_t count) {
    BackgroundProcess child(
        {"env", "-u", "LEFTOVER_SWEEP_MARK", WIM_DAX_LEFTOVER_SWEEP_CHILD, line});
    const bool started = eventually([&] { return pids_in(file).size() >= count; }, 120s);
    child.send_signal(SIGKILL);
    EXPECT_TRUE(started) << child.output();
    return pids_in(file);
}

void end_all(const std::vector<pid_t>& pids) {
    for (const pid_t pid : pids) {
        ::kill(pid, SIGKILL);
    }
}

struct LeftoverCase {
    const char* name;
    const char* line;  // {} stands for the file each leftover writes its pid to
};

void PrintTo(const LeftoverCase& c, std::ostream* out) {
    *out << c.name;
}

class LeftoverSweep : public ::testing::TestWithParam<LeftoverCase> {};

std::string with_file(std::string line, const std::filesystem::path& file) {
    for (auto at = line.find("{}"); at != std::string::npos; at = line.find("{}")) {
        line.replace(at, 2, file.string());
    }
    return line;
}

TEST_P(LeftoverSweep, EndsWhatAKilledTestLeftRunning) {
    TempHome home;
    const auto file = home.root() / "pids";
    const auto left = kill_child_that_left(with_file(GetParam().line, file), file, 1);
    ASSERT_EQ(left.size(), 1u);
    const bool gone = eventually([&] { return !running(left.front()); }, 60s);
    end_all(left);
    EXPECT_TRUE(gone) << "process " << left.front() << " outlived the test that started it";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftoverSweep,
    ::testing::Values(LeftoverCase{"InAProcessGroupOfItsOwn", "echo $$ >> {}; exec sleep 1000"},
                      LeftoverCase{
                          "InASessionOfItsOwn",
                          "setsid -f sh -c 'echo $$ >> {}; exec sleep 1000'; exec sleep 1000"},
                      LeftoverCase{"OrphanedByItsParent",
                                   "sh -c 'sleep 1000 </dev/null >/dev/null 2>&1 & echo $! >> {}'; "
                                   "exec sleep 1000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LeftoverSweepMark, LeavesAProcessWithoutTheMarkAlone) {
    TempHome home;
    const auto file = home.root() / "pids";
    // The unmarked one writes first, so that it is running once the marked one is gone.
    const auto left = kill_child_that_left(
        with_file("env -u LEFTOVER_SWEEP_MARK setsid -f sh -c 'echo $$ >> {}; exec sleep 1000'; "
                  "until [ -s {} ]; do sleep 0.01; done; "
                  "echo $$ >> {}; exec sleep 1000",
                  file),
        file, 2);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(eventually([&] { return !running(left[1]); }, 60s));
    EXPECT_TRUE(running(left[0]));
    end_all(left);
}

// Chromium's launcher, with a stand-in for Chromium on PATH: killed with its parent, the browser
// goes too, at once and not only once the test has ended.
TEST(TiedChromium, EndsWithTheProgramThatStartedIt) {
    TempHome home;
    const auto bin = home.root() / "bin";
    const auto file = home.root() / "pids";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "chromium")
        << "#!/bin/sh\necho $$ >> " << file.string() << "\nexec sleep 1000\n";
    std::filesystem::permissions(bin / "chromium", std::filesystem::perms::owner_all);
    home.set_env("PATH", bin.string() + ":" + std::getenv("PATH"));
    BackgroundProcess parent(
        {"sh", "-c", std::string(WIM_DAX_TIED_CHROMIUM) + " --headless & exec sleep 1000"});
    ASSERT_TRUE(eventually([&] { return !pids_in(file).empty(); }, 120s)) << parent.output();
    const pid_t browser = pids_in(file).front();
    EXPECT_TRUE(running(browser));
    parent.send_signal(SIGKILL);
    const bool gone = eventually([&] { return !running(browser); }, 60s);
    end_all({browser});
    EXPECT_TRUE(gone) << "the browser outlived the program that started it";
}

}  // namespace
}  // namespace wim_dax::test
