/*
 * Tests the probe that looks for a selection while a dictation is running and attaches it to the
 * dictation's session. A probe either simulates a copy and returns at once, or reads through
 * accessibility and then stays to watch the field until the selection changes or nobody holds it
 * any more. Tests first open a session in the process-wide registry with its probe pending, run
 * the probe, and then read back the session, the overlay messages, the error events and the log.
 * Tests of the watch run the probe on a second thread and must bring the watch to an end before
 * they return.
 */
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "actions/dictation/headless_layers.h"
#include "actions/selection/selection_probe.h"
#include "platform/accessibility/headless_accessibility.h"
#include "selection_fixture.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"

namespace wim_dax::actions::selection {
namespace {

using accessibility::HeadlessAccessibility;
using accessibility::Notification;
using accessibility::SelectedTextRead;
using dictation::Dictate;
using dictation::DictationSession;
using dictation::RewriteSelection;
using Kind = accessibility::SelectedTextRead::Kind;
using namespace std::chrono_literals;

constexpr pid_t kPid = 4242;
// The id that the sessions are opened with. A probe carries the id it was started for, so a result
// for another session can be told apart.
constexpr std::uint64_t kSession = 7;

class SelectionProbeTest : public ::testing::Test {
protected:
    SelectionProbeTest() {
        // The registry is shared by the whole process, so it is cleared before and after each
        // test; an entry left over would change what the next probe finds.
        dictation::dictation_sessions().clear();
        services.events = events;
        services.windows = windows;
        services.front_app = front;
        services.accessibility = ax;
        services.capture = desk.services;
        windows->create_recording_overlay();
    }
    ~SelectionProbeTest() override { dictation::dictation_sessions().clear(); }

    // Opens a session whose probe is still pending, which is the state a result can be attached
    // to.
    void open_session(const std::string& binding, dictation::DictationMode mode) {
        dictation::dictation_sessions().insert(binding, {std::move(mode), kSession, true});
    }
    // Returns a copy, so later changes by the probe do not show in it. An absent session makes
    // value() throw, which fails the test.
    DictationSession session(const std::string& binding) {
        return dictation::dictation_sessions().find(binding).value();
    }
    // Counts the messages sent to windows, whatever their event, so zero means that the overlay
    // was told nothing at all.
    std::size_t overlay_switches() { return windows->calls("emit").size(); }
    SelectionProbeRequest ax_request() {
        return {.binding_id = "transcribe",
                .session_id = kSession,
                .accessibility = true,
                .target_pid = kPid};
    }
    // Runs an accessibility probe on a thread of its own; it ends when the watch ends.
    std::future<void> start_ax_probe() {
        // The request is built on the calling thread and copied into the task, while the services
        // are reached through the fixture. The future's destructor waits for the task, so a test
        // that never ended the watch would hang there.
        return std::async(std::launch::async, [this, request = ax_request()] {
            run_selection_probe(services, request);
        });
    }

    test::LogCapture logs;
    std::shared_ptr<test::EventRecorder> events = std::make_shared<test::EventRecorder>();
    std::shared_ptr<dictation::HeadlessWindows> windows =
        std::make_shared<dictation::HeadlessWindows>();
    // With a single pid the answer repeats, so the target stays in front for the whole probe.
    std::shared_ptr<test_support::ScriptedFrontApp> front =
        std::make_shared<test_support::ScriptedFrontApp>(std::vector<std::optional<pid_t>>{kPid});
    std::shared_ptr<HeadlessAccessibility> ax = std::make_shared<HeadlessAccessibility>();
    test_support::CaptureDesk desk;
    ProbeServices services;
};

// The text is three characters in six bytes, two for each letter, so the logged length must be 3
// while the stored text keeps all the bytes.
TEST_F(SelectionProbeTest, SelectionProbeCopyReportsCharactersNotBytes) {
    open_session("rewrite_selection", RewriteSelection{});
    desk.app->selection = "\xC3\xA9\xC3\xA0\xC3\xBC";  // éàü

    run_selection_probe(services, {.binding_id = "rewrite_selection", .session_id = kSession});

    EXPECT_TRUE(logs.contains("Selection snapshot captured: 3 chars"));
    const DictationSession after = session("rewrite_selection");
    EXPECT_FALSE(after.probe_pending);
    const auto& rewrite = std::get<RewriteSelection>(after.mode);
    EXPECT_EQ(rewrite.selection.text, "\xC3\xA9\xC3\xA0\xC3\xBC");
    EXPECT_EQ(rewrite.selection.capture_kind, dictation::kCaptureSimulatedCopy);
    // A copied selection comes without a monitor, since this route leaves nothing watching the
    // field; the accessibility route supplies one.
    EXPECT_FALSE(rewrite.selection.monitor.has_value());
    ASSERT_EQ(overlay_switches(), 1u);
    EXPECT_EQ(windows->calls("emit")[0].event, "overlay-mode");
    EXPECT_EQ(windows->calls("emit")[0].label, "recording_overlay");
    EXPECT_EQ(windows->calls("emit")[0].payload, nlohmann::json({{"mode", "rewrite_selection"}}));
}

// Finding nothing is a normal end: the session stops waiting for its probe, but the overlay keeps
// its mode.
TEST_F(SelectionProbeTest, SelectionProbeCopyWithNothingSelectedOnlyEndsThePendingProbe) {
    open_session("rewrite_selection", RewriteSelection{});
    run_selection_probe(services, {.binding_id = "rewrite_selection", .session_id = kSession});
    EXPECT_TRUE(logs.contains("No active selection captured for binding 'rewrite_selection'"));
    EXPECT_FALSE(session("rewrite_selection").probe_pending);
    EXPECT_EQ(overlay_switches(), 0u);
}

// A failure differs from an empty result in that the session stays pending. The user gets the
// plain sentence as an event, while the log puts a prefix before it.
TEST_F(SelectionProbeTest, SelectionProbeCopyFailureLeavesTheSessionAndTellsTheUser) {
    open_session("rewrite_selection", RewriteSelection{});
    desk.app->selection = "quick";
    desk.app->keys.fail_step(0, "no display");
    run_selection_probe(services, {.binding_id = "rewrite_selection", .session_id = kSession});
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Selection probe failed: Failed to press modifier key: no display"),
              1u);
    EXPECT_EQ(events->payloads("rewrite-error"),
              std::vector<nlohmann::json>{"Failed to press modifier key: no display"});
    EXPECT_TRUE(session("rewrite_selection").probe_pending);
}

// One call to attach_session_selection: the session beforehand, the outcome offered, the expected
// return value and the session afterwards.
struct AttachCase {
    const char* name;
    // Whether a session exists at all. When false, only the return value is checked.
    bool entry;
    // The id that the probe claims, compared with the kSession stored in the entry.
    std::uint64_t session_id;
    bool pending;
    dictation::DictationMode mode;
    std::optional<std::string> text;
    bool attached;
    // After: the selection text held (none: the mode is still Dictate) and its capture kind.
    std::optional<std::string> held;
    std::uint8_t kind;
    bool pending_after;
};

void PrintTo(const AttachCase& c, std::ostream* os) {
    *os << c.name;
}

class SelectionProbeAttach : public ::testing::TestWithParam<AttachCase> {};

TEST_P(SelectionProbeAttach, FollowsTheSessionRules) {
    const AttachCase& c = GetParam();
    dictation::dictation_sessions().clear();
    if (c.entry) {
        dictation::dictation_sessions().insert("transcribe", {c.mode, kSession, c.pending});
    }
    // Left at its default, the outcome means that nothing was selected; a case with text replaces
    // it with a selection that has no monitor.
    ProbeOutcome outcome;
    if (c.text) {
        outcome = ProbeSelection{*c.text, std::nullopt};
    }
    EXPECT_EQ(attach_session_selection("transcribe", c.session_id, outcome), c.attached);
    if (c.entry) {
        const DictationSession after = dictation::dictation_sessions().find("transcribe").value();
        EXPECT_EQ(after.probe_pending, c.pending_after);
        if (const auto* rewrite = std::get_if<RewriteSelection>(&after.mode)) {
            // If a session expected to stay Dictate became a rewrite, the placeholder would not
            // match its text and the check would fail.
            EXPECT_EQ(rewrite->selection.text, c.held.value_or("<dictate>"));
            EXPECT_EQ(rewrite->selection.capture_kind, c.kind);
        } else {
            EXPECT_FALSE(c.held.has_value());
        }
    }
    dictation::dictation_sessions().clear();
}

// A rewrite session that already carries a capture kind, used to show that attaching text fills in
// the selection without changing that kind.
const dictation::DictationMode kCopyRewrite =
    RewriteSelection{{.text = "", .capture_kind = dictation::kCaptureSimulatedCopy}};

// True means that the outcome was accepted, not that text was attached: blank or absent text gives
// true, clears the pending mark and leaves Dictate. For the newer session, 8 is offered against a
// stored 7, so the call returns false and the session stays pending for its own probe.
INSTANTIATE_TEST_SUITE_P(
    SelectionProbe, SelectionProbeAttach,
    ::testing::Values(AttachCase{"DictateBecomesAccessibilityRewrite", true, kSession, true,
                                 Dictate{}, "quick", true, "quick",
                                 dictation::kCaptureAccessibility, false},
                      AttachCase{"RewriteKeepsItsKind", true, kSession, true, kCopyRewrite, "quick",
                                 true, "quick", dictation::kCaptureSimulatedCopy, false},
                      AttachCase{"BlankKeepsDictate", true, kSession, true, Dictate{}, "  ", true,
                                 std::nullopt, 0, false},
                      AttachCase{"NothingKeepsDictate", true, kSession, true, Dictate{},
                                 std::nullopt, true, std::nullopt, 0, false},
                      AttachCase{"NewerSession", true, kSession + 1, true, Dictate{}, "quick",
                                 false, std::nullopt, 0, true},
                      AttachCase{"ProbeNoLongerPending", true, kSession, false, Dictate{}, "quick",
                                 false, std::nullopt, 0, false},
                      AttachCase{"SessionGone", false, kSession, true, Dictate{}, "quick", false,
                                 std::nullopt, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionProbeTest, SelectionProbeWatchEndsOnANotification) {
    open_session("transcribe", Dictate{});
    ax->set_selection_reads(kPid, {{Kind::Text, "quick"}});
    auto probe = start_ax_probe();
    // Waits until the watch has begun. The selection is attached before that, so the session can
    // be read without a race.
    ASSERT_TRUE(ax->wait_for_slices(1, 5s));

    const DictationSession attached = session("transcribe");
    const auto& rewrite = std::get<RewriteSelection>(attached.mode);
    EXPECT_EQ(rewrite.selection.text, "quick");
    EXPECT_EQ(rewrite.selection.capture_kind, dictation::kCaptureAccessibility);
    ASSERT_TRUE(rewrite.selection.monitor.has_value());
    // Refers into the local copy of the session, whose flag is shared with the probe. The flag
    // therefore shows the probe's later change even though the rest of the copy stands still.
    const SelectionMonitor& monitor = *rewrite.selection.monitor;
    EXPECT_EQ(*monitor.snapshot, "quick");
    EXPECT_EQ(monitor.pid, kPid);
    EXPECT_TRUE(monitor.still_valid->load());
    EXPECT_EQ(overlay_switches(), 1u);
    EXPECT_TRUE(events->payloads("rewrite-error").empty());
    // A timeout is the wanted answer here: with no notification, and with the flag still held, the
    // watch has to keep running.
    EXPECT_EQ(probe.wait_for(250ms), std::future_status::timeout) << "the watch ended early";

    ax->fire(Notification::SelectedTextChanged);
    EXPECT_EQ(probe.wait_for(2s), std::future_status::ready);
    // The probe has returned, so the flag must already be false; anyone still holding the
    // selection can see that it is out of date.
    EXPECT_FALSE(monitor.still_valid->load());
    EXPECT_EQ(session("transcribe").probe_pending, false);
    EXPECT_EQ(ax->live_observers(), 0u);
}

// The watch also has to end without a notification, once the last owner of the flag is gone.
// Otherwise a finished dictation would leave its thread and observer running.
TEST_F(SelectionProbeTest, SelectionProbeWatchEndsWhenTheSessionLetsGo) {
    open_session("transcribe", Dictate{});
    ax->set_selection_reads(kPid, {{Kind::Text, "quick"}});
    auto probe = start_ax_probe();
    ASSERT_TRUE(ax->wait_for_slices(1, 5s));
    auto flag =
        std::get<RewriteSelection>(session("transcribe").mode).selection.monitor->still_valid;
    // The pipeline still holds it after the stop took the session.
    dictation::dictation_sessions().clear();
    // Removing the session is not enough, because the local copy of the flag still stands in for a
    // pipeline that uses the selection.
    EXPECT_EQ(probe.wait_for(300ms), std::future_status::timeout);
    // A weak pointer can observe the flag without owning it. After the reset below no owner is
    // left in the test, and the expired check shows that the probe kept none either.
    const std::weak_ptr<std::atomic<bool>> watched = flag;
    flag.reset();
    EXPECT_EQ(probe.wait_for(1s), std::future_status::ready);
    EXPECT_TRUE(watched.expired());
}

// No session is opened, as if the stop had come first. The probe has to return by itself, without
// starting a long watch, and without an error, since there is nobody left to tell.
TEST_F(SelectionProbeTest, SelectionProbeAfterStopChangesNothing) {
    ax->set_selection_reads(kPid, {{Kind::Text, "quick"}});
    auto probe = start_ax_probe();
    EXPECT_EQ(probe.wait_for(1s), std::future_status::ready);
    EXPECT_FALSE(dictation::dictation_sessions().find("transcribe").has_value());
    EXPECT_EQ(overlay_switches(), 0u);
    EXPECT_TRUE(events->payloads("rewrite-error").empty());
}

// A field without a selected value leaves the mode as it was. It runs on the test's own thread,
// because with no selection there is nothing to watch and the call returns.
TEST_F(SelectionProbeTest, SelectionProbeWithNothingSelectedStaysDictation) {
    open_session("transcribe", Dictate{true});
    ax->set_selection_reads(kPid, {{Kind::NoValue}});
    run_selection_probe(services, ax_request());
    const DictationSession after = session("transcribe");
    EXPECT_TRUE(std::holds_alternative<Dictate>(after.mode));
    EXPECT_FALSE(after.probe_pending);
    EXPECT_EQ(overlay_switches(), 0u);
    EXPECT_TRUE(events->payloads("rewrite-error").empty());
}

// One way for the accessibility route to fail: a change to the double, the target pid, and the
// sentence expected in both event and log.
struct AxFailureCase {
    const char* name;
    std::function<void(HeadlessAccessibility&)> arrange;
    std::optional<pid_t> pid;
    std::string expected;
};

void PrintTo(const AxFailureCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the services and helpers from the fixture and adds the parameter, so each case starts with
// a cleared registry.
class SelectionProbeFailure : public SelectionProbeTest,
                              public ::testing::WithParamInterface<AxFailureCase> {};

// Whatever the failure, the session keeps its Dictate mode and its pending mark, so nothing half
// captured is ever attached.
TEST_P(SelectionProbeFailure, IsReportedAndLeavesTheSessionPending) {
    const AxFailureCase& c = GetParam();
    open_session("transcribe", Dictate{});
    ax->set_selection_reads(kPid, {{Kind::Text, "quick"}});
    // Runs after the working read was scripted, so a case changes only what it needs and can
    // replace the reads entirely.
    c.arrange(*ax);
    SelectionProbeRequest request = ax_request();
    request.target_pid = c.pid;

    run_selection_probe(services, request);

    EXPECT_EQ(events->payloads("rewrite-error"), std::vector<nlohmann::json>{c.expected});
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Adaptive selection probe failed for binding 'transcribe': " + c.expected),
              1u);
    const DictationSession after = session("transcribe");
    EXPECT_TRUE(after.probe_pending);
    EXPECT_TRUE(std::holds_alternative<Dictate>(after.mode));
    EXPECT_EQ(overlay_switches(), 0u);
    // Failures that come after the observer was created have to release it as well, or it would
    // outlive the probe.
    EXPECT_EQ(ax->live_observers(), 0u);
}

// The cases follow the probe as it advances: target, permission, field, observer, registration,
// second read. ValueChanged is the last notification registered, so its failure comes when four
// others are already in place.
INSTANTIATE_TEST_SUITE_P(
    SelectionProbe, SelectionProbeFailure,
    ::testing::Values(
        AxFailureCase{"NoFrontApp", [](auto&) {}, std::nullopt,
                      "No active application was available for selection capture."},
        AxFailureCase{"NotTrusted", [](auto& ax) { ax.set_trusted(false); }, kPid,
                      "Accessibility permission is required for automatic selection editing."},
        AxFailureCase{"FieldGone", [](auto& ax) { ax.lose_focus_after(kPid, 1); }, kPid,
                      "Selected field is no longer available."},
        AxFailureCase{"NoObserver", [](auto& ax) { ax.set_observer_available(false); }, kPid,
                      "This application does not support safe automatic selection monitoring. "
                      "Use the explicit selection-edit shortcut."},
        AxFailureCase{
            "RegistrationFails",
            [](auto& ax) { ax.fail_notification(Notification::ValueChanged, -25204); }, kPid,
            "This field cannot reliably monitor selection changes (accessibility error -25204). "
            "Use the explicit selection-edit shortcut."},
        AxFailureCase{
            "ChangedBetweenReads",
            [](auto& ax) {
                // The second read differs from the first, "quick" against "quick brown", so the
                // selection moved while the watch was being set up and the probe must not attach
                // either text.
                ax.set_selection_reads(kPid, {{Kind::Text, "quick"}, {Kind::Text, "quick brown"}});
            },
            kPid, "Selection changed during activation. Nothing will be replaced."},
        AxFailureCase{"GoneBetweenReads",
                      [](auto& ax) {
                          // Losing the selection between the two reads counts as a change too, not
                          // as the harmless case of nothing selected.
                          ax.set_selection_reads(kPid, {{Kind::Text, "quick"}, {Kind::NoValue}});
                      },
                      kPid, "Selection changed during activation. Nothing will be replaced."}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the full list in order, so a notification that is dropped, added or moved fails the
// test.
TEST_F(SelectionProbeTest, SelectionProbeRegistersEveryNotificationInOrder) {
    open_session("transcribe", Dictate{});
    ax->set_selection_reads(kPid, {{Kind::Text, "quick"}});
    auto probe = start_ax_probe();
    ASSERT_TRUE(ax->wait_for_slices(1, 5s));
    // Ends the watch, so the probe has finished before the list of calls is read. It also shows
    // that switching away from the application is enough to end it.
    ax->fire(Notification::ApplicationDeactivated);
    ASSERT_EQ(probe.wait_for(2s), std::future_status::ready);
    std::vector<std::string> added;
    for (const std::string& call : ax->calls()) {
        // The double records other calls as well; only the registrations matter here.
        if (call.starts_with("add ")) {
            added.push_back(call);
        }
    }
    EXPECT_EQ(added,
              (std::vector<std::string>{"add ApplicationDeactivated", "add FocusedUIElementChanged",
                                        "add FocusedWindowChanged", "add SelectedTextChanged",
                                        "add ValueChanged"}));
}

}  // namespace
}  // namespace wim_dax::actions::selection
