// Supervising the local speech runtime: the back end chosen at start-up, the start and its
// health wait with the stand-in runtime, the child slot and stop.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include <fmt/core.h>

#include "support/log_capture.h"
#include "support/port_waits.h"
#include "tts/sidecar/supervision_fixture.h"

namespace wim_dax::tts::sidecar {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// The child has ended and waits to be reaped.
bool wait_until_zombie(pid_t pid) {
    // A steady clock, so a change of the system time cannot shorten or stretch the wait.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        // A missing process reads as empty text, finds no parenthesis and keeps the loop going
        // until the deadline. A child that was already reaped therefore gives false, not true.
        const std::string stat = read_text(fmt::format("/proc/{}/stat", pid));
        // The program name stands in parentheses and may itself hold spaces or a closing one, so
        // the state is looked for after the last: "812 (python3) Z 1" matches ") Z".
        const auto close = stat.rfind(')');
        if (close != std::string::npos && stat.compare(close, 3, ") Z") == 0) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Quotes the value, so it can match only the "auto" case below.
constexpr std::string_view kUnknownWarning =
    "Ignoring unknown speech_backend_override 'auto'; using auto-detected backend";

// Names the back end in lower case without spaces, so "MLX_AUDIO" and " mlx_audio " both give this
// same text.
constexpr std::string_view kMlxRefused =
    "The speech back end 'mlx_audio' is not used: MLX models need the MLX runtime and their "
    "converted models, which this build does not have for Linux; this computer cannot run them. "
    "The local speech runtime serves instead.";

// The mlx-audio environment would install unpinned packages for a processor this computer
// lacks: no value of the setting leads to it.
TEST(SidecarSupervision, BackendOverride) {
    struct Case {
        std::optional<std::string> value;
        bool warns_unknown;
        bool refused;
    };
    // Spaces and case are ignored, so " Legacy " is a known value. An empty or absent one means no
    // override and logs no warning.
    for (const auto& c : {
             Case{" Legacy ", false, false},
             Case{"MLX_AUDIO", false, true},
             Case{" mlx_audio ", false, true},
             Case{"auto", true, false},
             Case{"", false, false},
             Case{std::nullopt, false, false},
         }) {
        // A new capture for each case, so warnings do not add up from one to the next.
        test::LogCapture logs;
        EXPECT_EQ(speech_backend_for(c.value), stt::SpeechBackend::SpeechRuntime)
            << c.value.value_or("(absent)");
        EXPECT_EQ(logs.count(log::Level::Warn, kUnknownWarning), c.warns_unknown ? 1u : 0u);
        EXPECT_EQ(logs.count(log::Level::Warn, kMlxRefused), c.refused ? 1u : 0u);
        EXPECT_EQ(speech_backend_refusal(c.value),
                  c.refused ? std::optional<std::string>(kMlxRefused) : std::nullopt);
    }
}

TEST(SidecarSupervision, StartWaitsForHealthAndStopReapsTheChild) {
    RuntimeHome fixture;
    auto manager = fixture.manager(short_pauses());
    test::LogCapture logs;
    // Stopping with no child must be harmless and silent.
    manager->stop();
    EXPECT_TRUE(logs.records().empty()) << "an empty slot logs nothing";

    const auto started = manager->ensure_speech_runtime_running();

    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(logs.count(log::Level::Info, "Speech runtime is healthy (attempt "), 1u);
    // Read before stop, which empties the slot; the pid is needed afterwards to see that the
    // process is gone.
    const auto pid = manager->held_child_pid();
    ASSERT_TRUE(pid);
    manager->stop();
    EXPECT_TRUE(logs.contains("Stopping LegacyPythonRuntime sidecar"));
    EXPECT_FALSE(manager->held_child_pid());
    EXPECT_TRUE(test::wait_until_gone(static_cast<pid_t>(*pid)));
}

TEST(SidecarSupervision, RuntimeThatExitsAtOnceIsReportedAfterEveryAttempt) {
    RuntimeHome fixture;
    std::string errors;
    for (int line = 0; line < 12; ++line) {
        errors += fmt::format("Traceback line {} {}\n", line, std::string(40, 'x'));
    }
    errors += "RuntimeError: no model";
    fixture.home.set_env("STAND_IN_EXIT", "3");
    fixture.home.set_env("STAND_IN_STDERR", errors);
    // The exit is looked at only after the last attempt; the last pause lasts until it came.
    int sleeps = 0;
    // Declared before it is filled because the sleeper refers to it. The first pause comes only
    // during the start, when the pointer is already set.
    std::unique_ptr<LocalSidecarManager> manager;
    manager = fixture.manager([&](std::chrono::milliseconds) {
        if (++sleeps == 120) {
            const auto pid = manager->held_child_pid();
            ASSERT_TRUE(pid);
            EXPECT_TRUE(wait_until_zombie(static_cast<pid_t>(*pid)));
        }
    });

    const auto started = manager->start_speech_runtime();

    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "Speech runtime exited with exit status: 3. Stderr: " +
                                   errors.substr(errors.size() - 500));
    // Though the child ends at once, the full 120 pauses pass: the wait does not stop early for a
    // dead child.
    EXPECT_EQ(sleeps, 120);
    EXPECT_FALSE(manager->held_child_pid()) << "slot emptied";
}

TEST(SidecarSupervision, RuntimeThatNeverAnswersStaysUntilStopped) {
    RuntimeHome fixture;
    fixture.home.set_env("STAND_IN_READY_DELAY", "100000");
    // The pauses take no time, so the attempts run out quickly although the message speaks of 60
    // seconds.
    InstantSleeper sleeper;
    auto manager = fixture.manager(sleeper.sleeper());

    const auto started = manager->start_speech_runtime();

    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(),
              "Speech runtime started but did not become healthy within 60 seconds.");
    const auto pid = manager->held_child_pid();
    ASSERT_TRUE(pid) << "still in the slot";
    // Signal 0 delivers nothing; it only checks that the pid still exists.
    EXPECT_EQ(::kill(static_cast<pid_t>(*pid), 0), 0) << "still running";
    // Freeing the port ends the held child too, without a call to stop.
    ASSERT_TRUE(manager->free_sidecar_port(fixture.port));
    EXPECT_TRUE(test::wait_until_gone(static_cast<pid_t>(*pid)));
}

TEST(SidecarSupervision, TwoThreadsEnsuringAtOnceStartOneRuntime) {
    RuntimeHome fixture;
    auto manager = fixture.manager(short_pauses());
    test::LogCapture logs;
    std::expected<void, std::string> first, second;

    std::thread a([&] { first = manager->ensure_speech_runtime_running(); });
    std::thread b([&] { second = manager->ensure_speech_runtime_running(); });
    a.join();
    b.join();

    // The text after << is evaluated only when the check fails, so error() is not called on a
    // success.
    EXPECT_TRUE(first) << first.error();
    EXPECT_TRUE(second) << second.error();
    // Two successes and one start line: the second caller used the runtime that the first had
    // started.
    EXPECT_EQ(logs.count(log::Level::Info, "Starting Speech runtime sidecar from"), 1u);
}

}  // namespace
}  // namespace wim_dax::tts::sidecar
