/*
 * Steps a CaptureLoop by hand with a clock that moves only when told and a host that scripts
 * settings, the front app and capture results. Each run_once reads the host, may capture, stores
 * the outcome in the ContextCaptureManager, emits events and sleeps on the clock, which moves the
 * time on for the next pass. The tests then read the cache, state and diagnostics from the
 * manager, and the events, requests and sleeps from the fakes. Because no real time passes,
 * intervals, idle pauses and back-offs are checked to the millisecond.
 */
#include "screen_context/capture_loop.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/screen_capture/screen_capture_bridge.h"
#include "settings/app_settings.h"
#include "support/log_capture.h"

namespace wim_dax::screen_context {
namespace {

using namespace std::chrono_literals;
using settings::ContextCaptureMode;
using Status = ContextCaptureStatus;

// Wall time in milliseconds at which each Loop starts. The host's last transcription has the same
// value, so a new Loop counts as just used and is not paused as idle.
constexpr std::int64_t kStart = 1'700'000'000'000;

// Keeps a wall clock and a steady clock with unrelated starting points. Both move only through
// advance(), by the same amount, so they cannot drift apart within a test.
class FakeClock final : public LoopClock {
public:
    std::int64_t wall = kStart;
    std::chrono::steady_clock::time_point steady{std::chrono::hours(1000)};
    std::vector<std::chrono::milliseconds> sleeps;

    std::int64_t wall_ms() override { return wall; }
    std::chrono::steady_clock::time_point monotonic() override { return steady; }
    // Returns at once, but notes the duration and moves the time on as a real sleep would. A test
    // that calls run_once repeatedly therefore gets ahead in time without calling advance().
    void sleep(std::chrono::milliseconds duration) override {
        sleeps.push_back(duration);
        advance(duration);
    }
    void advance(std::chrono::milliseconds duration) {
        wall += duration.count();
        steady += duration;
    }
};

// Plays the application around the loop: tests set its fields between passes, and it records what
// the loop asked for. Requests keep each capture's arguments, while events keep captures and
// emitted events in one list, so their order can be checked.
class ScriptedHost final : public CaptureLoopHost {
public:
    settings::AppSettings config;
    std::optional<ActiveAppContext> front = ActiveAppContext{"org.example.editor", "Editor"};
    std::uint64_t last_transcription = kStart;
    // Each capture takes the next answer; an empty list succeeds with one snippet.
    std::deque<std::expected<NativeScreenContextPayload, std::string>> answers;
    std::vector<std::string> events;
    std::vector<CaptureRequest> requests;
    // Must be set before the first capture, which advances it without a check; Loop's constructor
    // does that.
    FakeClock* clock = nullptr;
    std::chrono::milliseconds capture_takes{0};
    std::optional<std::string> route = "scripted screen";

    settings::AppSettings settings() override { return config; }
    std::optional<ActiveAppContext> front_app() override { return front; }
    std::uint64_t last_transcription_start_ms() override { return last_transcription; }
    ActiveOcrModelRecord active_ocr_model() override { return {}; }
    std::expected<NativeScreenContextPayload, std::string> capture(
        const CaptureRequest& request) override {
        requests.push_back(request);
        events.push_back("capture");
        // Moves the time on before the answer is made, so the loop sees a capture that lasted
        // capture_takes and the default payload is stamped with its end.
        clock->advance(capture_takes);
        if (answers.empty()) {
            return NativeScreenContextPayload{
                .display_id = 1, .captured_at_ms = clock->wall, .snippets = {{.text = "line"}}};
        }
        // Taken by value, as pop_front() destroys the element a reference would point to.
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void emit(std::string_view event, const nlohmann::json& payload) override {
        events.push_back(std::string(event) + " " + payload.dump());
    }
    std::optional<std::string> capture_route() override { return route; }
    int passes_left = -1;  // below 0: runs on
    // With passes_left at 3 this answers true three times and then false. From -1 the count moves
    // away from 0, so the loop is not ended.
    bool running() override { return passes_left-- != 0; }
};

// Wires the fakes, the manager and the loop together for one test. The loop is built from the
// three members above it, so they must stay declared before it: members are made in that order and
// destroyed in reverse.
struct Loop {
    FakeClock clock;
    ScriptedHost host;
    ContextCaptureManager manager;
    CaptureLoop loop{manager, host, clock};
    Loop() { host.clock = &clock; }

    // Sources of the cached snapshots, oldest first, which is how the tests tell why each capture
    // was made.
    std::vector<std::string> sources() {
        std::vector<std::string> out;
        for (const auto& snapshot : manager.lock().cache()) {
            out.push_back(snapshot.source);
        }
        return out;
    }
    Status status() { return manager.lock().state().status; }
};

// A first pass with a recently used app captures at once as "periodic". Local privacy mode does
// not stop the capture but marks its snapshot as not shareable.
TEST(ContextCaptureLoop, FirstPassCapturesAndAnnounces) {
    Loop l;
    l.host.config.local_privacy_mode = true;
    l.loop.run_once();
    EXPECT_EQ(l.sources(), (std::vector<std::string>{"periodic"}));
    EXPECT_EQ(l.host.events,
              (std::vector<std::string>{
                  "capture", R"(screen-context-status "ready")",
                  "screen-context-capture {\"captured_at_ms\":" + std::to_string(kStart) + "}"}))
        << "no event for pending; the status comes before the capture event";
    const auto snapshot = l.manager.lock().cache().back();
    EXPECT_FALSE(snapshot.shareable);
    EXPECT_EQ(snapshot.active_app->bundle_id, "org.example.editor");
    EXPECT_EQ(l.clock.sleeps, (std::vector{750ms}));
    EXPECT_TRUE(l.manager.lock().state().has_screen_permission);

    // Each turn lies 2250 ms after the last: the 750 ms sleep that ended the pass plus the 1500 ms
    // here. The captures fall at 0, 2250, 4500 and 6750 ms after kStart.
    for (int i = 0; i < 3; ++i) {
        l.clock.advance(1500ms);
        l.loop.run_once();
    }
    EXPECT_EQ(l.manager.lock().cache().size(), 3u) << "four captures keep three";
    const auto diagnostics = l.manager.screen_context_history_metadata(l.clock.wall);
    EXPECT_EQ(diagnostics.cache_size, 3u);
    // The last pass captured and then slept 750 ms, so its capture lies that far behind the clock.
    EXPECT_EQ(diagnostics.latest_capture_at_ms, l.clock.wall - 750) << "the newest capture";
    EXPECT_EQ(diagnostics.latest_source, "periodic");
    // The capture at 0 was pushed out, which leaves the one at 2250 ms as the oldest.
    EXPECT_EQ(l.manager.lock().cache().front().captured_at_ms, kStart + 2250);
}

// The page and the diagnostics show whether captures work, fit their limit or fail, and why.
TEST(ContextCaptureLoop, DiagnosticsTellLiveSlowAndFailingCapturesWithTheReason) {
    // One capture's length and error, with the health and the reason that must follow from them.
    struct Case {
        std::chrono::milliseconds takes;
        std::optional<std::string> error;
        std::string health;
        std::string reason;
    };
    // The edge lies at three quarters of the 700 ms limit: 525 ms is still live and 526 is slow.
    // Success past the limit, as at 1900 ms, counts as slow and not as failing. An error decides
    // over the time taken, and its text becomes the reason.
    const std::vector<Case> cases = {
        {200ms, {}, "live", "The last capture took 200 ms of its 700 ms limit."},
        {525ms, {}, "live", "The last capture took 525 ms of its 700 ms limit."},
        {526ms, {}, "slow", "The last capture took 526 ms of its 700 ms limit."},
        {1900ms, {}, "slow", "The last capture took 1900 ms of its 700 ms limit."},
        {700ms, "Timed out while capturing screen context.", "failing",
         "Timed out while capturing screen context."},
    };
    for (const Case& c : cases) {
        Loop l;
        l.host.capture_takes = c.takes;
        if (c.error) {
            l.host.answers.push_back(std::unexpected(*c.error));
        }
        l.loop.run_once();
        const auto diagnostics = l.manager.screen_context_history_metadata(l.clock.wall);
        EXPECT_EQ(diagnostics.latest_capture_duration_ms, c.takes.count()) << c.reason;
        EXPECT_EQ(diagnostics.capture_health, c.health) << c.reason;
        EXPECT_EQ(diagnostics.capture_health_reason, c.reason);
    }
    Loop l;
    l.host.answers.push_back(std::unexpected("Timed out while capturing screen context."));
    l.loop.run_once();
    // Longer than the 2000 ms back-off after a first timeout, so the next pass captures again. The
    // script is empty by then and the default answer succeeds.
    l.clock.advance(5s);
    l.loop.run_once();
    EXPECT_EQ(l.manager.screen_context_history_metadata(l.clock.wall).capture_health, "live")
        << "a success after a failure is live again";
}

// The diagnostics name the route of the latest capture, which a session may gain or lose.
TEST(ContextCaptureLoop, DiagnosticsNameTheRouteOfTheLatestCapture) {
    Loop l;
    EXPECT_EQ(l.manager.screen_context_history_metadata(l.clock.wall).capture_route, std::nullopt)
        << "no route before the first capture";
    l.host.route = "wlr-screencopy (grim)";
    l.loop.run_once();
    EXPECT_EQ(l.manager.screen_context_history_metadata(l.clock.wall).capture_route,
              "wlr-screencopy (grim)");
    // The session loses its route, and the queued answer makes the capture fail for the same
    // reason. Both are needed, as the host's route and its capture result are scripted apart.
    l.host.route.reset();
    l.host.answers.push_back(
        std::unexpected(std::string(platform::screen_capture::kNoScreenCapture)));
    l.clock.advance(5s);
    l.loop.run_once();
    const auto diagnostics = l.manager.screen_context_history_metadata(l.clock.wall);
    EXPECT_EQ(diagnostics.status, ContextCaptureStatus::PermissionDenied);
    EXPECT_EQ(diagnostics.capture_route, std::nullopt) << "the route the session lost";
    // The key stays in the JSON with a null value; at() would throw if it were left out.
    EXPECT_TRUE(diagnostics_json(diagnostics).at("capture_route").is_null());
}

// run() makes one pass for each time running() answers true, and each pass sleeps once, so three
// passes leave three sleeps.
TEST(ContextCaptureLoop, RunsWhileItsHostRuns) {
    Loop l;
    l.host.passes_left = 3;
    l.loop.run();
    EXPECT_EQ(l.clock.sleeps.size(), 3u);
}

// The same five passes in both modes. With the adaptive cache a switch brings a capture forward
// and labels it; with frequent captures a switch changes neither the timing nor the label, and
// five passes make three captures.
TEST(ContextCaptureLoop, AppSwitchesByMode) {
    struct Case {
        const char* name;
        ContextCaptureMode mode;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"adaptive",
         ContextCaptureMode::AdaptiveCache,
         {"periodic", "adaptive_app_change", "adaptive_app_change", "adaptive_app_change",
          "periodic"}},
        {"frequent", ContextCaptureMode::AlwaysFrequent, {"periodic", "periodic", "periodic"}},
    };
    for (const Case& c : cases) {
        Loop l;
        l.host.config.context_capture_mode = c.mode;
        const ActiveAppContext a{"a", "A"}, b{"b", "B"};
        // Passes 1 s apart with a switch before each, then one 4.5 s later without a switch.
        for (int pass = 0; pass < 5; ++pass) {
            l.host.front = pass % 2 == 0 ? a : b;
            // Keeps the app of pass 3, so the last pass sees no switch. It starts 4.5 s after that
            // pass: 750 ms of sleep, 250 ms below and 3500 ms here, which is enough for a periodic
            // capture.
            if (pass == 4) {
                l.host.front = b;
                l.clock.advance(3500ms);
            }
            l.loop.run_once();
            l.clock.advance(250ms);
        }
        // The cache holds three snapshots, so only the end of the expected list can be compared.
        // For the adaptive case that is two switches and the last periodic one; the count of
        // requests below covers those pushed out.
        EXPECT_EQ(l.sources(), std::vector<std::string>(
                                   c.expected.end() - std::min<std::size_t>(3, c.expected.size()),
                                   c.expected.end()))
            << c.name;
        EXPECT_EQ(l.host.requests.size(), c.expected.size()) << c.name;
    }
}

// The passes follow each other after 750 ms, so the second and third capture come from the
// requests. The second also sees a new app, and the switch wins the label; the third sees none and
// is "immediate".
TEST(ContextCaptureLoop, RequestedCaptureAfterASwitchIsLabelledAsTheSwitch) {
    Loop l;
    l.loop.run_once();
    l.host.front = ActiveAppContext{"org.example.mail", "Mail"};
    l.manager.request_immediate_capture("dictation_start");
    l.loop.run_once();
    l.manager.request_immediate_capture("dictation_start");
    l.loop.run_once();
    EXPECT_EQ(l.sources(),
              (std::vector<std::string>{"periodic", "adaptive_app_change", "immediate"}));
    EXPECT_FALSE(l.manager.lock().state().immediate_requested);
}

// One good pass fills the cache, then capturing is turned off or the front app is excluded. The
// two passes after that must change the status but keep the snapshot.
TEST(ContextCaptureLoop, DisabledAndExcludedSleepAndKeepTheCache) {
    for (const bool excluded : {false, true}) {
        Loop l;
        l.loop.run_once();
        if (excluded) {
            // Written in capitals while the front app's id is in small letters, so the match must
            // ignore case.
            l.host.config.screen_context_excluded_bundle_ids = {"ORG.EXAMPLE.EDITOR"};
        } else {
            l.host.config.screen_context_enabled = false;
        }
        l.manager.request_immediate_capture("dictation_start");
        l.loop.run_once();
        l.loop.run_once();
        EXPECT_EQ(l.status(), excluded ? Status::ExcludedApp : Status::Disabled);
        EXPECT_EQ(l.manager.lock().cache().size(), 1u);
        EXPECT_FALSE(l.manager.lock().state().immediate_requested) << "the request is dropped";
        // 750 ms after the pass that captured, 2000 ms after each pass that was not allowed to.
        EXPECT_EQ(l.clock.sleeps, (std::vector{750ms, 2000ms, 2000ms}));
        EXPECT_EQ(
            std::ranges::count(l.host.events, std::string("screen-context-status \"") +
                                                  (excluded ? "excluded_app" : "disabled") + "\""),
            1)
            << "announced on change only";
    }
}

// A last transcription of 0 lies far in the past, so passes pause without capturing and announce
// it once. A request gets one capture through, after which the pause returns.
TEST(ContextCaptureLoop, IdlePauseUntilARequest) {
    Loop l;
    l.host.last_transcription = 0;
    l.loop.run_once();
    l.loop.run_once();
    EXPECT_EQ(l.status(), Status::PausedIdle);
    EXPECT_TRUE(l.host.requests.empty());
    EXPECT_EQ(std::ranges::count(l.host.events, R"(screen-context-status "paused_idle")"), 1);
    l.manager.request_immediate_capture("dictation_start");
    l.loop.run_once();
    EXPECT_EQ(l.host.requests.size(), 1u) << "a request captures while idle";
    // The request was used up by the capture before, so this pass is idle again.
    l.loop.run_once();
    EXPECT_EQ(l.status(), Status::PausedIdle);

    // Sets the last transcription to the present, as a new dictation would.
    l.host.last_transcription = static_cast<std::uint64_t>(l.clock.wall);
    l.clock.advance(1500ms);
    l.loop.run_once();
    EXPECT_EQ(l.host.requests.size(), 2u) << "a transcription ends the pause";
}

// Where the session offers no way to read the screen, the status says so before any capture,
// and the idle pause before the first dictation does not hide it.
TEST(ContextCaptureLoop, ASessionWithoutARouteIsDeniedFromTheStartThroughTheIdlePause) {
    Loop l;
    l.host.route.reset();
    l.host.last_transcription = 0;
    // Three passes to show that the status holds and is not announced again.
    for (int pass = 0; pass < 3; ++pass) {
        l.clock.advance(1000ms);
        l.loop.run_once();
    }
    EXPECT_EQ(l.status(), Status::PermissionDenied);
    EXPECT_TRUE(l.host.requests.empty()) << "nothing is captured while idle";
    const auto diagnostics = l.manager.screen_context_history_metadata(l.clock.wall);
    EXPECT_FALSE(diagnostics.has_screen_permission);
    EXPECT_EQ(diagnostics.last_error, platform::screen_capture::kNoScreenCapture);
    // The only event in three passes: no capture, no "paused_idle" and no second denial.
    EXPECT_EQ(l.host.events,
              (std::vector<std::string>{R"(screen-context-status "permission_denied")"}));

    // A route that turns up is taken by the next capture, which ends the denial.
    l.host.route = "scripted screen";
    l.host.last_transcription = static_cast<std::uint64_t>(l.clock.wall);
    // As long as the wait that BacksOffAfterFailures expects after a denied capture, so the next
    // capture is not held back by one.
    l.clock.advance(30000ms);
    l.loop.run_once();
    EXPECT_EQ(l.host.requests.size(), 1u);
    EXPECT_EQ(l.status(), Status::Ready);
}

// Lets the same capture error repeat and checks each wait, the state and the number of warnings. A
// timeout starts at 2000 ms and doubles: 4000, 8000, 16000, then 20000 as the cap in place of
// 32000. An unavailable display starts at 3000 and meets the same cap in place of 24000. A missing
// permission waits a steady 30000 ms.
TEST(ContextCaptureLoop, BacksOffAfterFailures) {
    struct Case {
        const char* error;
        std::vector<std::uint64_t> back_offs;
        Status status;
        std::size_t warnings;
        const char* first_warning = "";
    };
    // Repeated failures are warned about less and less: five give three warnings and a sixth adds
    // none, while the third and fifth appear at debug level. A denial is warned about once,
    // however often it repeats.
    const Case cases[] = {
        {"Timed out while capturing screen context.",
         {2000, 4000, 8000, 16000, 20000, 20000},
         Status::Failed,
         3,
         "Screen context capture failed: Timed out while capturing screen context. Retrying in "
         "2000ms."},
        {"Active display was unavailable for capture.",
         {3000, 6000, 12000, 20000, 20000},
         Status::Failed,
         3,
         "Screen context capture failed: active display unavailable. Retrying in 3000ms; check "
         "that an X11 display is running and reachable (DISPLAY), and whether the app is running "
         "in a headless/remote session."},
        // Said when it begins only: it stays so until the user acts.
        {"Wim Dax cannot read this screen: screen capture needs an X11 display, a "
         "wlroots compositor with grim or a desktop portal that takes screenshots, and "
         "this session offers none of them.",
         {30000, 30000, 30000, 30000},
         Status::PermissionDenied,
         1},
        // A missing grim too: only installing it mends that.
        {"Screen Context reads this desktop's screen with grim, which is not installed: install "
         "grim (for example with \"sudo apt install grim\") and Screen Context can read it.",
         {30000, 30000, 30000},
         Status::PermissionDenied,
         1},
    };
    for (const Case& c : cases) {
        Loop l;
        wim_dax::test::LogCapture logs;
        for (std::size_t i = 0; i < c.back_offs.size(); ++i) {
            l.host.answers.push_back(std::unexpected(std::string(c.error)));
            // Read before the pass, because the pass sleeps at its end. The scripted capture takes
            // no time, so the wait counted from here is exact.
            const std::int64_t attempt = l.clock.wall;
            l.loop.run_once();
            // Proves that this pass did capture. The inner loop below stopped at the first moment
            // a retry was allowed, so a back-off longer than stated would fail here.
            ASSERT_EQ(l.host.requests.size(), i + 1) << c.error;
            std::uint64_t retry_at = 0;
            {
                // The access ends with this block, before the manager is used again by the calls
                // below; retry_at is declared outside to outlive it.
                const auto access = l.manager.lock();
                retry_at = access.state().next_retry_at_ms;
                EXPECT_EQ(retry_at - static_cast<std::uint64_t>(attempt), c.back_offs[i])
                    << c.error << " failure " << i + 1;
                EXPECT_EQ(access.state().status, c.status);
                EXPECT_EQ(access.state().has_screen_permission,
                          c.status != Status::PermissionDenied);
                EXPECT_EQ(access.state().last_error, c.error);
            }
            // Not even a request captures before the back-off has passed.
            l.manager.request_immediate_capture("dictation_start");
            // Each pass sleeps and so moves the clock, which brings this loop to its end. The
            // count of requests must stand still all the while.
            while (static_cast<std::uint64_t>(l.clock.wall) < retry_at) {
                l.loop.run_once();
                ASSERT_EQ(l.host.requests.size(), i + 1) << c.error;
            }
        }
        EXPECT_EQ(logs.count(log::Level::Warn, "Screen context capture failed"), c.warnings)
            << c.error;
        // The permission rows carry no text for a first warning, so these checks are for the
        // failing rows alone.
        if (c.status == Status::Failed) {
            EXPECT_EQ(logs.count(log::Level::Warn, c.first_warning), 1u) << c.error;
            EXPECT_EQ(logs.count(log::Level::Debug, "Consecutive failures: 3."), 1u) << c.error;
            EXPECT_EQ(logs.count(log::Level::Debug, "Consecutive failures: 5."), 1u) << c.error;
        }
    }
}

// The permission's warning comes again once a capture worked or failed otherwise in between.
TEST(ContextCaptureLoop, AMissingPermissionIsSaidAgainOnlyAfterAChange) {
    using Answer = std::expected<NativeScreenContextPayload, std::string>;
    // The bridge's own message, as the loop tells a missing permission from other failures by what
    // the capture returned.
    const std::string denied(platform::screen_capture::kNoScreenCapture);
    const Answer no(std::unexpect, denied);
    const Answer timed_out(std::unexpect, "Timed out.");
    const Answer worked(
        NativeScreenContextPayload{.display_id = 1, .snippets = {{.text = "line"}}});
    Loop l;
    // The last transcription stays at kStart while several back-offs of 30 s go by, so the idle
    // pause is turned off to keep it from stopping the captures.
    l.host.config.screen_context_pause_on_idle = false;
    wim_dax::test::LogCapture logs;
    // Warnings come at the first, fourth and sixth answer: the start, after a success and after
    // another kind of failure. The second and seventh repeat the denial before them and stay
    // silent, which makes three.
    for (const Answer& answer : {no, no, worked, no, timed_out, no, no}) {
        l.host.answers.push_back(answer);
        const std::size_t before = l.host.requests.size();
        // Runs passes until one takes the queued answer, so the sequence needs no knowledge of the
        // back-off or interval between two captures.
        while (l.host.requests.size() == before) {
            l.clock.advance(1000ms);
            l.loop.run_once();
        }
    }
    // Counts by the denial's text, so the warning for the timeout is left out.
    EXPECT_EQ(logs.count(log::Level::Warn, denied), 3u);
}

}  // namespace
}  // namespace wim_dax::screen_context
