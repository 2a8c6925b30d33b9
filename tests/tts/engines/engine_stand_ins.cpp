/*
 * Builds shell scripts that stand in for speech programs, reads back what they recorded, and
 * measures how fast a render ends once it is told to stop. A test writes a script, lets an engine
 * run it, then reads the record folder that script and readers share. The script moves argv into
 * place last, so the readers take that file as proof that the other records of the call are
 * complete. The stop helpers share one atomic flag with the render, and the outcomes they collect
 * are judged together at the end.
 */
#include "engine_stand_ins.h"

#include <algorithm>
#include <future>

#include <gtest/gtest.h>

#include <fmt/core.h>

#include "support/eventually.h"

#include "../packs/pack_fixture.h"

namespace wim_dax::test {

namespace fs = std::filesystem;

// Doubled braces reach the shell as single ones, and `behaviour` goes in as it is, since fmt does
// not parse its arguments again. Both spellings of the output option are understood: with "-o",
// `-o /t/a.wav` and `-o=/t/a.wav` each set out to /t/a.wav.
std::string stand_in_script(std::string_view output_option, std::string_view behaviour) {
    return fmt::format(
        R"SH(#!/bin/sh
record="$STAND_IN_RECORD"
out=""
prev=""
for a in "$@"; do
  [ "$prev" = "{0}" ] && out="$a"
  case "$a" in {0}=*) out="${{a#{0}=}}";; esac
  prev="$a"
done
mkdir -p "$record"
: > "$record/argv.tmp"
for a in "$@"; do printf '%s\0' "$a" >> "$record/argv.tmp"; done
pwd > "$record/cwd"
stat -c %a . > "$record/cwd_mode"
env > "$record/env"
echo $$ > "$record/pid"
mv "$record/argv.tmp" "$record/argv"
{1}
)SH",
        output_option,
        behaviour.empty() ? "sox -n -r 16000 -c 1 -b 16 \"$out\" trim 0 0.05" : behaviour);
}

void write_program(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    write_file(path, text);
    fs::permissions(path, fs::perms(0755), fs::perm_options::replace);
}

std::optional<StandInCall> read_stand_in_call(const fs::path& record) {
    if (!fs::exists(record / "argv")) {
        return std::nullopt;
    }
    StandInCall call;
    const auto argv = read_file(record / "argv");
    // Each argument ends in a NUL byte, so spaces, line breaks and empty arguments survive: "-o",
    // NUL, "x", NUL gives two entries.
    std::size_t start = 0;
    for (auto end = argv.find('\0'); end != std::string::npos; end = argv.find('\0', start)) {
        call.argv.push_back(argv.substr(start, end - start));
        start = end + 1;
    }
    auto cwd = read_file(record / "cwd");
    while (!cwd.empty() && cwd.back() == '\n') {
        cwd.pop_back();
    }
    call.cwd = cwd;
    call.cwd_mode = read_file(record / "cwd_mode");
    const auto env = read_file(record / "env");
    // Splits at the first '=' only, so A=b=c gives A the value "b=c". A value with a line break
    // keeps its first line; a later line is skipped unless it holds a '=' of its own.
    std::size_t line_start = 0;
    while (line_start < env.size()) {
        auto line_end = env.find('\n', line_start);
        if (line_end == std::string::npos) {
            line_end = env.size();
        }
        const auto line = env.substr(line_start, line_end - line_start);
        if (const auto eq = line.find('='); eq != std::string::npos) {
            call.env[line.substr(0, eq)] = line.substr(eq + 1);
        }
        line_start = line_end + 1;
    }
    // stoi stops at the line break that echo adds.
    call.pid = std::stoi(read_file(record / "pid"));
    return call;
}

std::optional<pid_t> read_grandchild(const fs::path& record) {
    if (!fs::exists(record / "grandchild")) {
        return std::nullopt;
    }
    return std::stoi(read_file(record / "grandchild"));
}

std::vector<fs::path> entries_named(const fs::path& folder, std::string_view prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

StopOutcome stop_while_running(const RenderCall& render, const std::function<bool()>& started,
                               std::atomic<bool>& stop) {
    // The end is taken on the render's own thread: waking this one is no part of the stop.
    std::atomic<std::chrono::steady_clock::time_point> returned_at{};
    auto running = std::async(std::launch::async, [&] {
        auto result = render();
        returned_at = std::chrono::steady_clock::now();
        return result;
    });
    StopOutcome outcome;
    // The flag is set even if this wait runs out, for otherwise the render would have no reason to
    // end and get() below would block.
    outcome.started = eventually(started, std::chrono::seconds(30));
    const auto stopped_at = std::chrono::steady_clock::now();
    stop = true;
    // Ten seconds bound only this verdict. get() still waits for the render to return, and it must
    // come before returned_at is read, which the render's thread writes last.
    outcome.ended = running.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    outcome.result = running.get();
    outcome.waited = returned_at.load() - stopped_at;
    return outcome;
}

std::vector<StopOutcome> stop_several_times(const RenderCall& render,
                                            const std::function<bool()>& started,
                                            std::atomic<bool>& stop,
                                            const std::function<void()>& after_each, int runs) {
    std::vector<StopOutcome> outcomes;
    for (int run = 0; run < runs; ++run) {
        stop = false;
        outcomes.push_back(stop_while_running(render, started, stop));
        after_each();
        // The next runs could each use up the same long time limits, so the series ends at the
        // first bad one, after after_each has had its turn.
        if (!outcomes.back().started || !outcomes.back().ended) {
            break;
        }
    }
    return outcomes;
}

void expect_prompt_stops(const std::vector<StopOutcome>& outcomes) {
    ASSERT_FALSE(outcomes.empty());
    std::vector<std::chrono::steady_clock::duration> waits;
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.started) << "the program never started";
        ASSERT_TRUE(outcome.ended) << "the render went on after the stop";
        ASSERT_FALSE(outcome.result);
        EXPECT_EQ(outcome.result.error(), "Story rendering was cancelled.");
        waits.push_back(outcome.waited);
    }
    std::ranges::sort(waits);
    std::string all;
    for (const auto wait : waits) {
        all +=
            fmt::format(" {}", std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
    }
    // Of seven sorted waits this is index 3, the fourth, so three slow runs still leave a fast one
    // in the middle.
    const auto median = waits[waits.size() / 2];
    ::testing::Test::RecordProperty(
        "median_stop_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(median).count()));
    // A hang guard: the stand-in would run on for its whole render.
    EXPECT_LT(median, std::chrono::seconds(3)) << "the stops took (ms):" << all;
}

}  // namespace wim_dax::test
