/*
 * Runs run_paste_step against in-process recorders and checks what a delivered, refused, failed or
 * cancelled step leaves behind. PasteHarness owns the recorders and builds each PasteStepRequest
 * from them, so a test changes a field or a recorder, runs the step and reads the effects back
 * from the same objects. What the step hands to the main thread is counted after
 * main_thread_->drain(), and the history entry is polled for, because the save ends in the
 * background. Overlay hides, tray states and completions add up over the life of one harness, so
 * expect_finished() fits a harness that has run a single step.
 */
#include "actions/text_output/paste_step.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "actions/dictation/headless_layers.h"
#include "actions/text_output/text_output_fixture.h"
#include "settings/field/paste_method.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::actions::text_output {
namespace {

using namespace std::chrono_literals;
using dictation::TrayState;
using Clock = std::chrono::steady_clock;
using test::CountingCoordinator;

// Collects values under a mutex, because a recorder can be called from a thread other than the
// test's, as the metric callback is.
template <typename T>
class Recorded {
public:
    void add(T value) {
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(value));
    }
    // Returns a copy made under the lock, so a test can compare it while another thread is still
    // adding.
    std::vector<T> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    // Mutable, so that the const values() can take the lock.
    mutable std::mutex mutex_;
    std::vector<T> values_;
};

// Notes the request and starts no monitoring; an empty list then proves that the step did not ask
// for any.
class RecordingCorrection final : public CorrectionMonitor {
public:
    void start_monitoring(CorrectionMonitoringRequest request) override { started.add(request); }
    Recorded<CorrectionMonitoringRequest> started;
};

class RecordingSpeech final : public SpeechReadback {
public:
    void spawn_tts_shortcut_playback(TtsSpeakRequest request) override { spoken.add(request); }
    Recorded<TtsSpeakRequest> spoken;
};

// Kept apart from the gtest fixture so that table tests can build a new harness for each row, with
// an empty history and counters at zero.
struct PasteHarness {
    PasteHarness() {
        windows_->set_labels({"main", std::string(dictation::kOverlayLabel)});
        app_.events = events_;
        app_.main_thread = main_thread_;
        app_.windows = windows_;
        app_.tray = tray_;
        // The app and the output services share one FakeFrontApp, so the pid or bundle id a test
        // sets is seen through both.
        app_.front_app = out_.front_app;
        // The manager gets a bare pointer to the recorder. That holds because history_ is declared
        // after events_ and is therefore destroyed before it.
        auto created = history::HistoryManager::create({.events = events_.get()});
        EXPECT_TRUE(created) << created.error();
        history_ = std::make_shared<history::HistoryManager>(std::move(*created));
    }

    // Builds a request that is delivered unless a test alters it. Each call wraps the shared
    // coordinator_ in a new ProcessingCompletion, so two steps run on one harness count as two
    // ends of processing.
    PasteStepRequest request() {
        PasteStepRequest r;
        r.app = app_;
        r.output = out_.services;
        r.history_request.transcription_text = "hello there";
        r.history_request.pasted_text = "hello there";
        r.history = std::make_shared<ManagerHistorySave>(history_, events_);
        r.completion = actions::ProcessingCompletion(coordinator_);
        r.final_text = "hello there";
        // Direct makes the step type the text, which the key recorder shows as the single step
        // "type hello there". The terminal test switches to CtrlV to see key presses instead.
        settings::field::paste_method(*r.settings) = settings::PasteMethod::Direct;
        r.correction_monitoring = CorrectionMonitoringRequest{
            .inserted_text = "hello there", .insertion_kind = InsertionKind::DirectTyping};
        r.correction_monitor = correction_;
        r.readback = TtsSpeakRequest{.text = "hello there", .locale = "en-US"};
        r.speech = speech_;
        // The request points at members of the harness and its callback captures this, so the
        // harness has to outlive any thread that still reports a metric.
        r.metrics = {.analytics_enabled = &analytics_,
                     .first_dictation_reported = &first_reported_,
                     .send = [this](std::string_view name) { metrics_.add(std::string(name)); }};
        r.paste_started_at = Clock::now();
        r.stopped_at = Clock::now();
        // Cancellation works as a high-water mark: with 2 stored, run 3 goes ahead, and storing 3
        // cancels it.
        r.cancelled_through = cancelled_through_;
        r.run_id = 3;
        return r;
    }

    // The newest history entry, waiting a little for the background save.
    std::optional<history::HistoryEntry> saved_entry() {
        // Five seconds is the upper bound, not the usual cost: the loop returns at the first entry
        // it sees. After the deadline the empty result fails the caller's ASSERT_TRUE(entry).
        const auto deadline = Clock::now() + 5s;
        while (Clock::now() < deadline) {
            // The first test asks whether the read succeeded, the second whether an entry exists
            // yet; a failed read or an empty history leads to another try 10 ms later.
            if (auto latest = history_->get_latest_entry(); latest && *latest)
                return **latest;
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // The overlay hide, the idle tray and the one completion that end every delivered step.
    void expect_finished() {
        // Work posted to the main thread has to run before the recorded calls are counted, or the
        // hide could still be waiting in the queue.
        main_thread_->drain();
        EXPECT_EQ(windows_->calls("emit").size(), 1U);
        EXPECT_EQ(tray_->states(), std::vector<TrayState>{TrayState::Idle});
        EXPECT_EQ(coordinator_->finished, 1);
    }

    // Declared first, so the temporary home is in place before the constructor creates the history
    // manager and is removed after all the other members are gone.
    wim_dax::test::TempHome home_;
    std::shared_ptr<wim_dax::test::EventRecorder> events_ =
        std::make_shared<wim_dax::test::EventRecorder>();
    std::shared_ptr<dictation::HeadlessMainThread> main_thread_ =
        std::make_shared<dictation::HeadlessMainThread>();
    std::shared_ptr<dictation::HeadlessWindows> windows_ =
        std::make_shared<dictation::HeadlessWindows>();
    std::shared_ptr<dictation::HeadlessTray> tray_ = std::make_shared<dictation::HeadlessTray>();
    std::shared_ptr<CountingCoordinator> coordinator_ = std::make_shared<CountingCoordinator>();
    std::shared_ptr<RecordingCorrection> correction_ = std::make_shared<RecordingCorrection>();
    std::shared_ptr<RecordingSpeech> speech_ = std::make_shared<RecordingSpeech>();
    // The request holds this same atomic, not a copy of its number, so a store() in the test
    // reaches the step.
    std::shared_ptr<std::atomic<std::uint64_t>> cancelled_through_ =
        std::make_shared<std::atomic<std::uint64_t>>(2);
    std::atomic<bool> analytics_{true};
    // Belongs to the harness and not to a request, so it carries over from one step to the next
    // within a test.
    std::atomic<bool> first_reported_{false};
    Recorded<std::string> metrics_;
    test::HeadlessOutput out_;
    dictation::DictationApp app_;
    std::shared_ptr<history::HistoryManager> history_;
};

class PasteStep : public ::testing::Test, public PasteHarness {};

// Storing 3 reaches the run id that request() sets, so the step stops before the first key stroke.
// The completion still ends once, while overlay and tray stay untouched, which is why
// expect_finished() is not used here.
TEST_F(PasteStep, CancelledRunPastesAndStoresNothing) {
    wim_dax::test::LogCapture logs;
    cancelled_through_->store(3);
    run_paste_step(request());
    EXPECT_EQ(coordinator_->finished, 1);
    EXPECT_TRUE(out_.keys->steps().empty());
    EXPECT_TRUE(
        logs.contains("Skipping dictation pipeline step 'before main-thread paste' "
                      "because processing run 3 was cancelled"));
    // Nothing signals a save that does not happen, so a wrongly started one gets 200 ms to show up
    // before the history is read.
    std::this_thread::sleep_for(200ms);
    main_thread_->drain();
    // value() unwraps the successful read; the nullopt it is compared with is the empty history.
    EXPECT_EQ(history_->get_latest_entry().value(), std::nullopt);
    EXPECT_TRUE(windows_->calls("emit").empty()) << "the overlay is left as it is";
    EXPECT_TRUE(tray_->states().empty());
    EXPECT_EQ(events_->count("rewrite-error"), 0U);
}

// The guard, where a row has one, was taken for pid 42. With a valid guard, 43 in front or an
// unknown pid is refused and 42 is typed into. Without a guard an unknown pid does not matter, as
// the last row shows, unless the same target is required.
TEST(PasteStepTarget, RefusedIsReportedAndSavedWithoutPastedText) {
    struct Case {
        std::string name;
        bool selection_changed;
        bool require_same_target;
        std::optional<bool> guard_valid;  // none: no focus guard
        std::optional<pid_t> front_pid;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"selection changed", true, false, std::nullopt, 42, true},
        {"same target required, no guard", false, true, std::nullopt, 42, true},
        {"guard no longer valid", false, false, false, 42, true},
        {"front pid unknown", false, false, true, std::nullopt, true},
        {"another front pid", false, true, true, 43, true},
        {"guard valid, same pid", false, true, true, 42, false},
        {"no guard, nothing required", false, false, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each row, because expect_finished() wants exactly one hide and one
        // completion, and saved_entry() takes the newest entry whichever step wrote it.
        PasteHarness fresh;
        fresh.out_.front_app->pid = c.front_pid;
        auto r = fresh.request();
        r.selection_changed = c.selection_changed;
        r.require_same_target = c.require_same_target;
        // A guard holding false and no guard at all are different cases: the third row is refused
        // for the first reason, while the last row has no guard and is delivered.
        if (c.guard_valid) {
            r.focus_guard = dictation::SelectionMonitor{
                .still_valid = std::make_shared<std::atomic<bool>>(*c.guard_valid),
                .snapshot = std::make_shared<const std::string>("selected"),
                .pid = 42};
        }
        run_paste_step(std::move(r));
        const auto entry = fresh.saved_entry();
        ASSERT_TRUE(entry);
        if (c.refused) {
            EXPECT_TRUE(fresh.out_.keys->steps().empty());
            // A refusal is reported once through rewrite-error with a fixed text. A delivery that
            // was tried and failed does not raise this event, as
            // FailedDeliveryIsLoggedAndSavedWithoutPastedText checks.
            EXPECT_EQ(fresh.events_->payloads("rewrite-error"),
                      std::vector<nlohmann::json>{std::string(kRefusedTargetText)});
            EXPECT_EQ(entry->pasted_text, std::nullopt);
            EXPECT_EQ(entry->field_snapshot_status, history::FieldSnapshotStatus::NotRequested);
            EXPECT_TRUE(fresh.correction_->started.values().empty());
            EXPECT_TRUE(fresh.speech_->spoken.values().empty());
            EXPECT_TRUE(fresh.metrics_.values().empty());
        } else {
            EXPECT_EQ(fresh.out_.keys->steps(), std::vector<std::string>{"type hello there"});
            EXPECT_EQ(fresh.events_->count("rewrite-error"), 0U);
            EXPECT_EQ(entry->pasted_text, "hello there");
        }
        // The transcription is saved in both outcomes, so refused text can still be found in the
        // history; the absent pasted_text tells the two apart.
        EXPECT_EQ(entry->transcription_text, "hello there");
        fresh.expect_finished();
    }
}

TEST_F(PasteStep, SuccessStartsWhatFollowsAndMeasuresLatency) {
    wim_dax::test::LogCapture logs;
    auto r = request();
    // Moving the stop four seconds back puts stop_to_paste over its budget. The expected log text
    // breaks off after the 4 because the digits behind it depend on how long the step took.
    r.stopped_at = Clock::now() - 4s;
    run_paste_step(std::move(r));
    EXPECT_EQ(out_.keys->steps(), std::vector<std::string>{"type hello there"});
    EXPECT_TRUE(logs.contains("Dictation latency paste: "));
    EXPECT_TRUE(logs.contains("Dictation latency budget exceeded for stop_to_paste: 4"));
    EXPECT_TRUE(logs.contains("Text pasted successfully in "));
    const auto entry = saved_entry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pasted_text, "hello there");
    // The pending mark follows the insert on its own statement.
    const auto deadline = Clock::now() + 5s;
    // saved_entry() returns as soon as the row exists, which can be before the mark is set. The
    // loop ends on the mark or at the deadline without judging; the EXPECT after it does that.
    while (history_->get_latest_entry().value()->field_snapshot_status !=
               history::FieldSnapshotStatus::Pending &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(history_->get_latest_entry().value()->field_snapshot_status,
              history::FieldSnapshotStatus::Pending);
    EXPECT_EQ(
        correction_->started.values(),
        (std::vector<CorrectionMonitoringRequest>{
            {.inserted_text = "hello there", .insertion_kind = InsertionKind::DirectTyping}}));
    EXPECT_EQ(speech_->spoken.values(),
              (std::vector<TtsSpeakRequest>{{.text = "hello there", .locale = "en-US"}}));
    expect_finished();
}

// A save that fails at once brings the overlay back on the main thread: the delivered step's
// hide must already be ahead of it there, or it hides the notice as soon as it is shown.
TEST(PasteStepOverlay, TheHideGoesOutBeforeTheHistorySaveStarts) {
    // Saves nothing and posts a job in place of the notice, which counts the emits made by the
    // time it runs. A count of 1 means the hide was ahead of it, 0 that the save was started
    // first.
    class FailingAtOnce final : public HistorySave {
    public:
        explicit FailingAtOnce(PasteHarness& harness) : harness_(harness) {}
        void spawn_history_save(history::HistorySaveRequest) override {
            (void)harness_.main_thread_->post(
                [this] { emits_before_notice = harness_.windows_->calls("emit").size(); });
        }
        std::size_t emits_before_notice = 0;

    private:
        PasteHarness& harness_;
    };
    // Failing key step 0 makes the delivery itself fail, so the order is checked on that path as
    // well.
    for (const bool delivered : {true, false}) {
        SCOPED_TRACE(delivered ? "delivered" : "not delivered");
        PasteHarness harness;
        harness.analytics_ = false;  // no metric thread outlives the harness
        // The test keeps its own pointer, because the request is moved into the step and the count
        // is read afterwards.
        auto failing = std::make_shared<FailingAtOnce>(harness);
        auto step = harness.request();
        step.history = failing;
        if (!delivered)
            harness.out_.keys->fail_step(0, "boom");
        run_paste_step(std::move(step));
        harness.main_thread_->drain();
        EXPECT_EQ(failing->emits_before_notice, 1U) << "the overlay's hide-overlay came first";
    }
}

// A terminal in front takes the text by its own paste key: the entry keeps the pasted text and
// says how it went in.
TEST_F(PasteStep, ATextPastedTheTerminalsWayIsSavedWithHowItWentIn) {
    // An application with this bundle id is treated as a terminal. The id also has to be non-empty
    // for FakeFrontApp to report a context at all.
    out_.front_app->bundle_id = "kitty";
    auto r = request();
    settings::field::paste_method(*r.settings) = settings::PasteMethod::CtrlV;
    run_paste_step(std::move(r));
    // The modifiers are released in the reverse order of their presses, around the one click;
    // nothing is typed as text.
    EXPECT_EQ(out_.keys->steps(),
              (std::vector<std::string>{"press Command", "press Shift", "click key 55",
                                        "release Shift", "release Command"}));
    const auto entry = saved_entry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pasted_text, "hello there");
    // "App" is the localized name FakeFrontApp gives for any non-empty bundle id.
    EXPECT_EQ(entry->delivery_note,
              "Pasted into App with Ctrl+Shift+V, the paste key of a terminal");
}

TEST_F(PasteStep, FirstSuccessMetricIsSentOnceAndOnlyWithAnalyticsOn) {
    // Returns the total recorded so far, not what this call added, after giving the sender 100 ms.
    // That is why the last call, with two more pastes, still expects 1.
    const auto metrics_after = [&](int pastes) {
        for (int i = 0; i < pastes; ++i)
            run_paste_step(request());
        std::this_thread::sleep_for(100ms);
        return metrics_.values().size();
    };
    // Pastes made with analytics off must not use up the one report: the flag stays false, so the
    // first paste after the switch still sends it.
    analytics_ = false;
    EXPECT_EQ(metrics_after(2), 0U);
    EXPECT_FALSE(first_reported_);
    analytics_ = true;
    EXPECT_EQ(metrics_after(1), 1U);
    EXPECT_EQ(metrics_.values(), std::vector<std::string>{"first_dictation_success"});
    EXPECT_EQ(metrics_after(2), 1U);
}

TEST_F(PasteStep, FailedDeliveryIsLoggedAndSavedWithoutPastedText) {
    wim_dax::test::LogCapture logs;
    // Step 0 is the typing, the one key action of a direct paste. Its error text reaches the log
    // behind the messages of the layers above it.
    out_.keys->fail_step(0, "boom");
    run_paste_step(request());
    EXPECT_TRUE(logs.contains("Failed to paste transcription: Failed to send text directly: boom"));
    const auto entry = saved_entry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pasted_text, std::nullopt);
    EXPECT_EQ(events_->count("rewrite-error"), 0U);
    EXPECT_TRUE(correction_->started.values().empty());
    EXPECT_TRUE(speech_->spoken.values().empty());
    EXPECT_TRUE(metrics_.values().empty());
    expect_finished();
}

}  // namespace
}  // namespace wim_dax::actions::text_output
