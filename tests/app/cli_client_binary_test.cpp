// The command-line client against the running program: what it costs to start, and what it adds
// to a transcription over the same request sent straight to the local API. The goals hold for
// the optimised build that TIMED_WIM_DAX_BINARY names (scripts/bench-client.sh); the sanitised
// suite checks the answers and prints the figures.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "local_api_fixture.h"
#include "support/file_bytes.h"

extern char** environ;

namespace wim_dax {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct ClientRun {
    int status = -1;
    std::string out;
    Clock::duration took{};
    long peak_kib = 0;
};

// The optimised build that TIMED_WIM_DAX_BINARY names, or this build's program.
std::string timed_binary() {
    const char* timed = std::getenv("TIMED_WIM_DAX_BINARY");
    return timed && *timed ? std::string(timed) : std::string();
}

std::string program() {
    return timed_binary().empty() ? std::string(WIM_DAX_BINARY) : timed_binary();
}

// One run of the client, its output kept in `out_file`, timed from the spawn to its end. Its
// peak memory is told by time(1), whose own small process starts it: a process spawned from
// this one would count this one's pages until it replaces them.
ClientRun run_client(const std::vector<std::string>& args, const std::filesystem::path& out_file) {
    const auto peak_file = out_file.string() + ".peak";
    std::vector<std::string> argv{"/usr/bin/time", "-f", "%M", "-o", peak_file, program()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ClientRun run;
    const auto started = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid) {
            run.took = Clock::now() - started;
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = test::read_file(out_file);
    run.peak_kib = std::atol(test::read_file(peak_file).c_str());
    return run;
}

template <typename T>
T median(std::vector<T> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

class CliClientBinary : public test::LocalApiBinary {};

TEST_F(CliClientBinary, StartsQuicklyAndAddsLittleToATranscription) {
    start(program());
    home.home.set_env("WIM_DAX_API_PORT", std::to_string(port));
    home.home.set_env("WIM_DAX_API_TOKEN", test::kLocalApiToken);
    const std::filesystem::path jfk = WIM_DAX_JFK_RECORDING;
    const auto wav = test::read_file(jfk);
    ASSERT_EQ(api.transcribe(wav).first, 200) << "the recogniser is loaded before the timing";
    const auto out_file = home.home.root() / "client-output.txt";

    std::vector<Clock::duration> direct;
    std::vector<Clock::duration> through_client;
    for (int round = 0; round < 9; ++round) {
        const auto sent = Clock::now();
        const auto [status, body] = api.transcribe(wav);
        direct.push_back(Clock::now() - sent);
        ASSERT_EQ(status, 200) << body;
        const auto client = run_client({"transcribe", jfk.string()}, out_file);
        ASSERT_EQ(client.status, 0) << client.out;
        ASSERT_FALSE(client.out.empty());
        through_client.push_back(client.took);
    }
    std::vector<Clock::duration> starts;
    std::vector<long> peaks;
    for (int round = 0; round < 10; ++round) {
        const auto health = run_client({"health"}, out_file);
        ASSERT_EQ(health.status, 0) << health.out;
        ASSERT_TRUE(health.out.starts_with("status: ok\n")) << health.out;
        starts.push_back(health.took);
        peaks.push_back(health.peak_kib);
    }
    // The quickest of each, as a busy machine only ever adds to either.
    const auto added = std::ranges::min(through_client) - std::ranges::min(direct);
    std::printf(
        "client: health in %.3f s (median of 10, goal under 0.050 s), peak %.1f MiB; "
        "jfk.wav in %.3f s through the client, %.3f s sent directly (the quickest of 9 "
        "each), %.3f s added (goal at most 0.050 s)\n",
        seconds(median(starts)), median(peaks) / 1024.0, seconds(std::ranges::min(through_client)),
        seconds(std::ranges::min(direct)), seconds(added));
    if (!timed_binary().empty()) {
        EXPECT_LT(median(starts), 50ms);
        EXPECT_LE(added, 50ms);
    }
    stop();
}

}  // namespace
}  // namespace wim_dax
