#pragma once

// Stand-ins for the speech programs the engines run: shell scripts that record their
// arguments, working folder and environment in the folder named by STAND_IN_RECORD, then do
// what the test asks (by default write a short real WAV to the path after their output option).

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::test {

// A shell script; `behaviour` runs after the record is written, with the output path in
// "$out". Empty: a 50 ms WAV from sox.
std::string stand_in_script(std::string_view output_option, std::string_view behaviour = "");

void write_program(const std::filesystem::path& path, std::string_view text);

// A behaviour: a program of the stand-in's own sleeps 60 s (its pid in "grandchild" of the
// record) and the stand-in waits for it, as a wrapper script around the real program would.
inline constexpr std::string_view kSleepingGrandchild =
    R"(sleep 60 & echo $! > "$record/grandchild.tmp"; )"
    R"(mv "$record/grandchild.tmp" "$record/grandchild"; wait)";

// That program's pid once it runs.
std::optional<pid_t> read_grandchild(const std::filesystem::path& record);

struct StandInCall {
    std::vector<std::string> argv;  // without the program
    std::filesystem::path cwd;
    std::string cwd_mode;  // as stat prints it, "700\n"
    std::map<std::string, std::string> env;
    pid_t pid = -1;
};

// What the stand-in recorded; none while it has not run.
std::optional<StandInCall> read_stand_in_call(const std::filesystem::path& record);

// Entries of the folder whose names begin with `prefix`.
std::vector<std::filesystem::path> entries_named(const std::filesystem::path& folder,
                                                 std::string_view prefix);

using RenderCall = std::function<std::expected<std::filesystem::path, std::string>()>;

struct StopOutcome {
    bool started = false;                          // `started` held before the time limit
    bool ended = false;                            // the render returned soon after the stop
    std::chrono::steady_clock::duration waited{};  // from setting the flag to the render's return
    std::expected<std::filesystem::path, std::string> result = std::unexpected(std::string());
};

// Runs the render on a thread, sets `stop` once `started` holds and waits for its end.
StopOutcome stop_while_running(const RenderCall& render, const std::function<bool()>& started,
                               std::atomic<bool>& stop);

// A render stopped `runs` times, the flag cleared before each; `after_each` checks what one
// run left and clears it for the next.
std::vector<StopOutcome> stop_several_times(const RenderCall& render,
                                            const std::function<bool()>& started,
                                            std::atomic<bool>& stop,
                                            const std::function<void()>& after_each, int runs = 7);

// Every run started and answered the cancel text; the median wait is within 200 ms. One run
// slowed by a loaded machine does not decide it, a stop path that waits on the child does.
void expect_prompt_stops(const std::vector<StopOutcome>& outcomes);

}  // namespace wim_dax::test
