// The coordinator's stages, debounce and failure barrier, on an injected clock with recording
// actions, and its thread with the real action map.

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "actions/dictation/dictation_fixture.h"
#include "actions/dictation/processing_completion.h"
#include "coordinator/coordinator_loop.h"
#include "coordinator/coordinator_thread.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/push_to_talk.h"
#include "support/log_capture.h"

namespace wim_dax::coordinator {
namespace {

using namespace std::chrono_literals;
using actions::ProcessingCompletion;
using actions::TranscriptionCoordinator;
using actions::dictation::DictationApp;
using actions::dictation::ShortcutAction;
using actions::dictation::test::DictationHarness;

// An action that logs its calls; its start records unless told otherwise.
class LoggingAction final : public ShortcutAction {
public:
    // Keeps only a reference, so the harness has to outlive the action.
    explicit LoggingAction(DictationHarness& harness) : harness_(harness) {}

    // The call is logged before recording is tried, so a start that records nothing still shows up
    // in the log. It returns nothing, so the loop cannot learn from the call itself whether
    // recording began.
    void start(const DictationApp& app, const std::string& binding_id,
               const std::string& shortcut) const override {
        harness_.log->record("start", binding_id + " " + shortcut);
        if (records) {
            (void)app.recorder->try_start_recording(binding_id);
        }
    }
    // Ends the recording at once and reports no completion. A loop therefore stays in Processing
    // until the test sends Input::Finished.
    void stop(const DictationApp&, const std::string& binding_id,
              const std::string&) const override {
        harness_.log->record("stop", binding_id);
        harness_.recorder->finish_recording();
    }

    // Set to false to play a start that is called but leaves the recorder idle.
    bool records = true;

private:
    DictationHarness& harness_;
};

// Tap: a release, then a toggle press 20 ms later, as fast taps come.
enum class Input { PressToggle, PressPtt, ReleasePtt, ReleaseToggle, Cancel, Finished, Tap };

// Most tests drive a CoordinatorLoop directly on the test's own thread with the clock below, so
// their order of events is fixed. The tests that create a ChannelTranscriptionCoordinator run a
// real thread and have to poll for its effects.
class TranscriptionCoordinatorTest : public testing::Test {
protected:
    // Each loop begins idle, but the recorder and the call log belong to the fixture and carry
    // over from one loop to the next. The lambdas capture the fixture, so a loop must not outlive
    // it.
    CoordinatorLoop make_loop() {
        return CoordinatorLoop(
            {.app = harness_.app,
             .find_action = [this](std::string_view id) -> std::shared_ptr<const ShortcutAction> {
                 // Two ids share one action, so a test can press a second binding that exists. An
                 // id outside these two yields null, which is how the missing action is tested.
                 if (id == "transcribe" || id == "rewrite_selection") {
                     return action_;
                 }
                 return nullptr;
             },
             .now = [this] { return epoch_ + elapsed_.load(); }});
    }
    // Presses 100 ms apart unless a test moves the clock itself.
    void press(CoordinatorLoop& loop, const std::string& id, bool ptt = false) {
        // 100 ms lies well past the debounce window, which the debounce test places above 25 ms
        // and at no more than 35 ms. Successive calls are therefore never taken for bounce.
        elapsed_ = elapsed_.load() + 100ms;
        loop.handle(CoordinatorPress{id, "ctrl+space", true, ptt});
    }
    // Sets the time since the epoch outright instead of adding to it, so a test can place presses
    // inside the window or move the clock backwards.
    void press_at(CoordinatorLoop& loop, const std::string& id, std::chrono::milliseconds at) {
        elapsed_ = at;
        loop.handle(CoordinatorPress{id, "ctrl+space", true, false});
    }
    // Leaves the clock alone, so a release happens at the same instant as the input before it.
    void release(CoordinatorLoop& loop, const std::string& id, bool ptt) {
        loop.handle(CoordinatorPress{id, "ctrl+space", false, ptt});
    }

    // The starts and stops of the action so far.
    std::vector<std::string> action_calls() const {
        // The harness log can hold other names as well, so only these two are kept, in the order
        // they were logged.
        std::vector<std::string> calls;
        for (const auto& name : harness_.log->names()) {
            if (name == "start" || name == "stop") {
                calls.push_back(name);
            }
        }
        return calls;
    }

    // `before` must be an earlier size of action_calls(); a larger number would move the iterator
    // past the end. With a `before` of 2 and the calls start, stop, start, the result is the last
    // start alone.
    std::vector<std::string> action_calls_since(std::size_t before) const {
        std::vector<std::string> calls = action_calls();
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
        return calls;
    }

    void apply(CoordinatorLoop& loop, Input input, const std::string& binding);

    // Declared ahead of the action, which is built from it and refers to it; members are destroyed
    // in reverse order, so the action goes first.
    DictationHarness harness_;
    std::shared_ptr<LoggingAction> action_ = std::make_shared<LoggingAction>(harness_);
    // The loop's time is this fixed point plus elapsed_, so it moves only when a test changes
    // elapsed_, however long the test really takes.
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
    std::atomic<std::chrono::milliseconds> elapsed_{0ms};
};

// Turns one table entry into messages for the loop. The binding is unused for Cancel and Finished,
// which is why the tables can leave it empty there. Of these inputs only the presses and Tap move
// the clock.
void TranscriptionCoordinatorTest::apply(CoordinatorLoop& loop, Input input,
                                         const std::string& binding) {
    switch (input) {
        case Input::PressToggle:
            press(loop, binding);
            break;
        case Input::PressPtt:
            press(loop, binding, true);
            break;
        case Input::ReleasePtt:
            release(loop, binding, true);
            break;
        case Input::ReleaseToggle:
            release(loop, binding, false);
            break;
        case Input::Cancel:
            loop.handle(CoordinatorCancel{});
            break;
        case Input::Finished:
            loop.handle(CoordinatorProcessingFinished{});
            break;
        case Input::Tap:
            // The release comes first so that the press after it counts as a new tap. Without it,
            // a press 20 ms after the last one would be dropped as bounce.
            release(loop, binding, false);
            elapsed_ = elapsed_.load() + 20ms;
            // Sent directly because press() would add another 100 ms and take the tap out of the
            // debounce window.
            loop.handle(CoordinatorPress{binding, "ctrl+space", true, false});
            break;
    }
}

// Counts the completions it is told of.
class CountingCoordinator final : public TranscriptionCoordinator {
public:
    // Inputs and cancels are ignored, so the count changes through completions alone.
    void send_input(std::string_view, std::string_view, bool, bool) override {}
    std::expected<void, std::string> notify_cancelled(bool) override { return {}; }
    void notify_processing_finished() override { ++finished; }
    std::atomic<int> finished{0};
};

// Each case brings a new loop to its starting stage through real presses, applies one input, and
// then checks the stage, the action calls and the log records that input caused.
TEST_F(TranscriptionCoordinatorTest, TransitionTable) {
    // Whole stages are compared, binding included: Recording must name the binding that started
    // it, while Idle and Processing must have none.
    const CoordinatorStage idle{};
    const CoordinatorStage recording{StageKind::Recording, "transcribe"};
    const CoordinatorStage processing{StageKind::Processing, ""};
    const struct {
        const char* name;
        CoordinatorStage from;
        Input input;
        std::string binding;
        CoordinatorStage to;
        std::vector<std::string> calls;  // after reaching `from`
    } cases[] = {
        {"idle, toggle press starts", idle, Input::PressToggle, "transcribe", recording, {"start"}},
        {"idle, push-to-talk press starts",
         idle,
         Input::PressPtt,
         "transcribe",
         recording,
         {"start"}},
        {"idle, push-to-talk release ignored", idle, Input::ReleasePtt, "transcribe", idle, {}},
        {"idle, toggle release ignored", idle, Input::ReleaseToggle, "transcribe", idle, {}},
        {"idle, cancel", idle, Input::Cancel, "", idle, {}},
        {"idle, finished", idle, Input::Finished, "", idle, {}},
        {"recording, same toggle press stops",
         recording,
         Input::PressToggle,
         "transcribe",
         processing,
         {"stop"}},
        {"recording, other toggle press busy",
         recording,
         Input::PressToggle,
         "rewrite_selection",
         recording,
         {}},
        {"recording, push-to-talk press ignored",
         recording,
         Input::PressPtt,
         "transcribe",
         recording,
         {}},
        {"recording, same push-to-talk release stops",
         recording,
         Input::ReleasePtt,
         "transcribe",
         processing,
         {"stop"}},
        {"recording, other push-to-talk release ignored",
         recording,
         Input::ReleasePtt,
         "rewrite_selection",
         recording,
         {}},
        {"recording, toggle release ignored",
         recording,
         Input::ReleaseToggle,
         "transcribe",
         recording,
         {}},
        {"recording, cancel", recording, Input::Cancel, "", idle, {}},
        {"recording, finished", recording, Input::Finished, "", idle, {}},
        {"processing, toggle press waits for the pipeline",
         processing,
         Input::PressToggle,
         "transcribe",
         processing,
         {}},
        {"processing, push-to-talk press",
         processing,
         Input::PressPtt,
         "transcribe",
         processing,
         {}},
        {"processing, push-to-talk release",
         processing,
         Input::ReleasePtt,
         "transcribe",
         processing,
         {}},
        {"processing, toggle release",
         processing,
         Input::ReleaseToggle,
         "transcribe",
         processing,
         {}},
        {"processing, cancel waits", processing, Input::Cancel, "", processing, {}},
        {"processing, finished", processing, Input::Finished, "", idle, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that ended in Recording leaves the shared recorder running, so it is stopped
        // before the next loop starts.
        harness_.recorder->finish_recording();
        CoordinatorLoop loop = make_loop();
        // One press reaches Recording, and a second one 100 ms later stops it and reaches
        // Processing; Idle needs no press.
        if (c.from.kind != StageKind::Idle) {
            press(loop, "transcribe");
        }
        if (c.from.kind == StageKind::Processing) {
            press(loop, "transcribe");
        }
        // If the set-up did not reach the intended stage, the checks below would describe some
        // other transition, so the test stops here.
        ASSERT_EQ(loop.stage(), c.from);
        // Both the call count and the log capture begin after the set-up, so its own start, stop
        // and log records are not counted for the case.
        const std::size_t before = action_calls().size();
        wim_dax::test::LogCapture logs;
        apply(loop, c.input, c.binding);
        EXPECT_EQ(loop.stage(), c.to);
        EXPECT_EQ(action_calls_since(before), c.calls);
        // The std::string makes this a comparison of text rather than of pointers. Exactly one row
        // may log "pipeline busy": a toggle press of another binding during a recording.
        const bool busy = c.name == std::string("recording, other toggle press busy");
        EXPECT_EQ(logs.count(log::Level::Debug, "': pipeline busy"), busy ? 1u : 0u);
        // Only a toggle press is kept for later while processing; a push-to-talk press in that
        // stage must not log this.
        const bool waits_for_pipeline =
            c.from.kind == StageKind::Processing && c.input == Input::PressToggle;
        EXPECT_EQ(logs.count(log::Level::Debug, "starts a dictation once the pipeline is done"),
                  waits_for_pipeline ? 1u : 0u);
        // A cancel during Processing leaves the stage as it is and only logs; in the other stages
        // it must not write this record.
        const bool waits = c.input == Input::Cancel && c.from.kind == StageKind::Processing;
        EXPECT_EQ(logs.count(log::Level::Debug,
                             "Cancel during Processing; waiting for pipeline "
                             "to finish before accepting new input"),
                  waits ? 1u : 0u);
    }
}

// The log capture spans all the blocks, while each block has its own loop and so its own window.
// The times grow from block to block only to keep them apart.
TEST_F(TranscriptionCoordinatorTest, DebounceIsOneWindowForAllBindings) {
    wim_dax::test::LogCapture logs;
    {
        SCOPED_TRACE("a second press 20 ms later is bounce; the recording goes on");
        CoordinatorLoop loop = make_loop();
        press_at(loop, "transcribe", 1000ms);
        press_at(loop, "transcribe", 1020ms);
        EXPECT_EQ(loop.stage(), (CoordinatorStage{StageKind::Recording, "transcribe"}));
        EXPECT_EQ(action_calls(), (std::vector<std::string>{"start"}));
    }
    {
        SCOPED_TRACE("another binding 10 ms later is bounce too");
        CoordinatorLoop loop = make_loop();
        press_at(loop, "transcribe", 2000ms);
        // The record shows which check comes first: a press of another binding 10 ms later is
        // dropped as bounce before the loop looks at whether it is busy.
        press_at(loop, "rewrite_selection", 2010ms);
        EXPECT_EQ(logs.count(log::Level::Debug, "Debounced press for 'rewrite_selection'"), 1u);
        EXPECT_EQ(logs.count(log::Level::Debug, "pipeline busy"), 0u);
    }
    {
        SCOPED_TRACE("a dropped press does not move the window: 0, 25, 35 ms");
        harness_.recorder->finish_recording();
        CoordinatorLoop loop = make_loop();
        press_at(loop, "transcribe", 3000ms);
        press_at(loop, "transcribe", 3025ms);
        // Measured from the accepted press at 3000 this is 35 ms, so it counts and stops the
        // recording. Had the dropped press at 3025 restarted the window, only 10 ms would have
        // passed and the stage would still be Recording.
        press_at(loop, "transcribe", 3035ms);
        EXPECT_EQ(loop.stage().kind, StageKind::Processing);
    }
    {
        SCOPED_TRACE("a clock that went back counts as no time passed");
        harness_.recorder->finish_recording();
        CoordinatorLoop loop = make_loop();
        press_at(loop, "transcribe", 5000ms);
        // The time is one second before the last accepted press. It is treated as zero elapsed, so
        // the press is dropped; if accepted, it would have stopped the recording.
        press_at(loop, "transcribe", 4000ms);
        EXPECT_EQ(loop.stage().kind, StageKind::Recording);
    }
    // One drop each at 1020, 3025 and 4000 ms; the drop at 2010 ms is logged under the other
    // binding.
    EXPECT_EQ(logs.count(log::Level::Debug, "Debounced press for 'transcribe'"), 3u);
}

// Taps of 80 ms with 150 ms between them: every press is a start or a stop, and a release
// between two presses makes the second a tap however close it comes.
TEST_F(TranscriptionCoordinatorTest, FastTogglePressesEachStartOrStopOnce) {
    // In the first case the first tap starts, the second stops and enters Processing, the third is
    // remembered, and Finished then starts it. With a fourth tap the remembered dictation is also
    // stopped, so Finished yields a start and a stop at once and the loop is in Processing again.
    // A cancel forgets the remembered start, yet the loop still needs Finished to become idle.
    const struct {
        const char* name;
        std::vector<Input> inputs;
        std::vector<std::string> calls;
        StageKind ends;
    } cases[] = {
        {"a tap while the pipeline runs starts the next dictation when it is done",
         {Input::Tap, Input::Tap, Input::Tap, Input::Finished},
         {"start", "stop", "start"},
         StageKind::Recording},
        {"four taps before the pipeline is done give two dictations",
         {Input::Tap, Input::Tap, Input::Tap, Input::Tap, Input::Finished},
         {"start", "stop", "start", "stop"},
         StageKind::Processing},
        {"a fifth tap while the second waits is not a third start",
         {Input::Tap, Input::Tap, Input::Tap, Input::Tap, Input::Tap, Input::Finished},
         {"start", "stop", "start", "stop"},
         StageKind::Processing},
        {"a cancel drops the waiting start",
         {Input::Tap, Input::Tap, Input::Tap, Input::Cancel, Input::Finished},
         {"start", "stop"},
         StageKind::Idle},
        {"push-to-talk keeps ignoring presses while processing",
         {Input::PressPtt, Input::ReleasePtt, Input::PressPtt, Input::Finished},
         {"start", "stop"},
         StageKind::Idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness_.recorder->finish_recording();
        // The log keeps the calls of earlier cases, so the count is taken before this case's first
        // input and everything after it belongs to the case.
        const std::size_t before = action_calls().size();
        CoordinatorLoop loop = make_loop();
        // Successive taps are only 20 ms apart on this clock, inside the debounce window, so the
        // expected calls hold only because each tap's release lets its press through.
        for (const Input input : c.inputs) {
            apply(loop, input, "transcribe");
        }
        EXPECT_EQ(action_calls_since(before), c.calls);
        EXPECT_EQ(loop.stage().kind, c.ends);
    }
}

// A held key can send its press again and again. In push-to-talk the repeats must neither call the
// action nor fill the log, and the one release must still stop the recording.
TEST_F(TranscriptionCoordinatorTest, KeyRepeatInPushToTalkIsSilent) {
    CoordinatorLoop loop = make_loop();
    press(loop, "transcribe", true);
    // Created after the first press so that the records of the real start do not count.
    wim_dax::test::LogCapture logs;
    // Each repeat comes 100 ms after the last press, so it is ignored because of the stage and not
    // because of the debounce.
    press(loop, "transcribe", true);
    press(loop, "rewrite_selection", true);
    EXPECT_TRUE(logs.records().empty());
    EXPECT_EQ(action_calls(), (std::vector<std::string>{"start"}));
    release(loop, "transcribe", true);
    EXPECT_EQ(action_calls(), (std::vector<std::string>{"start", "stop"}));
}

// The loop must not enter Recording merely because start was called. If it did, the second press
// would be a stop with nothing to stop.
TEST_F(TranscriptionCoordinatorTest, AStartThatDidNotRecordStaysIdleAndCanBeRetried) {
    action_->records = false;
    wim_dax::test::LogCapture logs;
    CoordinatorLoop loop = make_loop();
    press(loop, "transcribe");
    EXPECT_EQ(loop.stage().kind, StageKind::Idle);
    EXPECT_EQ(logs.count(log::Level::Debug,
                         "Start for 'transcribe' did not begin recording; staying idle"),
              1u);
    // Still idle, so this press calls start a second time, where a loop in Recording would have
    // called stop.
    press(loop, "transcribe");
    EXPECT_EQ(action_calls(), (std::vector<std::string>{"start", "start"}));
}

// The lookup returns null for this id, so the loop has nothing to call; it warns and stays usable
// instead of ending.
TEST_F(TranscriptionCoordinatorTest, AMissingActionWarnsAndKeepsTheStage) {
    wim_dax::test::LogCapture logs;
    CoordinatorLoop loop = make_loop();
    press(loop, "dictate_legacy");
    EXPECT_EQ(loop.stage().kind, StageKind::Idle);
    EXPECT_EQ(logs.count(log::Level::Warn, "No action in ACTION_MAP for 'dictate_legacy'"), 1u);
    EXPECT_TRUE(action_calls().empty());
}

// Waits until `logs` holds a record of that level and text.
bool logged(const wim_dax::test::LogCapture& logs, log::Level level, std::string_view text) {
    // The records come from the coordinator's thread, so they are polled for: up to 400 waits of 5
    // ms, about two seconds, returning as soon as one is there.
    for (int i = 0; i < 400; ++i) {
        if (logs.count(level, text) > 0) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// No action lookup or clock is given here, so the coordinator uses its own defaults.
TEST_F(TranscriptionCoordinatorTest, TheThreadEndsWhenTheLastSenderIsGone) {
    wim_dax::test::LogCapture logs;
    auto coordinator = ChannelTranscriptionCoordinator::create({.app = harness_.app});
    ASSERT_TRUE(coordinator) << coordinator.error();
    // Resets the pointer inside the expected, not the expected itself. That pointer is the only
    // sender, so dropping it closes the channel and lets the thread leave its loop.
    coordinator->reset();
    EXPECT_TRUE(logged(logs, log::Level::Debug, "Transcription coordinator exited"));
}

// An exception from an action must end the coordinator's thread with an error record rather than
// end the process, and callers must then get a warning or an error instead of waiting.
TEST_F(TranscriptionCoordinatorTest, AFailingActionEndsTheThreadAndLaterSendsWarn) {
    class ThrowingAction final : public ShortcutAction {
    public:
        void start(const DictationApp&, const std::string&, const std::string&) const override {
            throw std::runtime_error("the microphone vanished");
        }
        void stop(const DictationApp&, const std::string&, const std::string&) const override {}
    };
    wim_dax::test::LogCapture logs;
    auto coordinator = ChannelTranscriptionCoordinator::create(
        {.app = harness_.app,
         .find_action = [](std::string_view) { return std::make_shared<ThrowingAction>(); }});
    ASSERT_TRUE(coordinator) << coordinator.error();
    (*coordinator)->send_input("transcribe", "ctrl+space", true, false);
    ASSERT_TRUE(logged(logs, log::Level::Error,
                       "Transcription coordinator panicked: the microphone vanished"));
    // The error record alone does not show that the channel is already closed, so the press is
    // sent again until a send warns, for about two seconds at most.
    for (int i = 0; i < 400 && logs.count(log::Level::Warn, "channel closed") == 0; ++i) {
        (*coordinator)->send_input("transcribe", "ctrl+space", true, false);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GE(logs.count(log::Level::Warn, "Transcription coordinator channel closed"), 1u);
    // send_input returns nothing and can only warn, while a cancel hands the failure back to its
    // caller as an error.
    EXPECT_FALSE((*coordinator)->notify_cancelled(false));
}

// Runs the real action map on a real thread. The push-to-talk setting is on, but these sources
// pass false as the last argument, and that argument decides: no release is sent, and the second
// press has to stop the recording.
TEST_F(TranscriptionCoordinatorTest, EveryOtherSourceIsATogglePressAlsoInPushToTalk) {
    harness_.change([](auto& s) { settings::field::push_to_talk(s) = true; });
    const struct {
        const char* binding;
        const char* source;
    } sources[] = {{"transcribe", "Tray"},
                   {"transcribe_with_post_process", "SIGUSR1"},
                   {"transcribe", "SIGUSR2"},
                   {"transcribe", "CLI"},
                   {"transcribe_with_post_process", "CLI"},
                   {"rewrite_selection", "Local API"}};
    harness_.change([](auto& s) { settings::field::post_process_enabled(s) = true; });
    auto coordinator = ChannelTranscriptionCoordinator::create({.app = harness_.app});
    ASSERT_TRUE(coordinator) << coordinator.error();
    // The harness keeps the pipelines of all sources in one list, so the expected size grows by
    // one with each source.
    std::size_t expected_runs = 0;
    for (const auto& source : sources) {
        SCOPED_TRACE(source.source);
        // Two toggle presses, the first a start and the second a stop; no release.
        (*coordinator)->send_input(source.binding, source.source, true, false);
        // The press is handled on the coordinator's thread, so the test waits for the recorder
        // before it sends the second press.
        for (int i = 0; i < 400 && !harness_.recorder->is_recording(); ++i) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(harness_.recorder->is_recording());
        std::this_thread::sleep_for(40ms);  // past the debounce window of the first press
        (*coordinator)->send_input(source.binding, source.source, true, false);
        ++expected_runs;
        // Waits until the stop has produced a pipeline; the exact comparison after it also fails
        // if one pair of presses produced two.
        for (int i = 0; i < 400 && harness_.pipelines().size() < expected_runs; ++i) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(harness_.pipelines().size(), expected_runs);
        EXPECT_EQ(harness_.pipelines().back().binding_id, source.binding);
        // The test reports the end of the pipeline itself. Without this the coordinator would stay
        // in Processing, and the next source's first press would be held back instead of starting
        // a recording.
        harness_.recorder->finish_recording();
        (*coordinator)->notify_processing_finished();
        // This coordinator runs on the real clock, so the pause takes the next source's first
        // press past the debounce window and gives the thread time to handle the completion.
        std::this_thread::sleep_for(40ms);
    }
}

// A lost notification would leave the coordinator in Processing, and an extra one could end a
// later stage too early, so each completion has to notify exactly once.
TEST_F(TranscriptionCoordinatorTest, ACompletionNotifiesOnceWhenReleasedOrDropped) {
    auto coordinator = std::make_shared<CountingCoordinator>();
    {
        ProcessingCompletion completion(coordinator);
        // The move hands over the duty to notify. Two releases and two destructors follow, but
        // only the first release may count, so the moved-from object has to stay silent.
        ProcessingCompletion moved = std::move(completion);
        moved.release();
        moved.release();
    }
    EXPECT_EQ(coordinator->finished.load(), 1);
    { ProcessingCompletion dropped(coordinator); }
    // One from the block above and one from the completion that went out of scope without a
    // release, so an early return still notifies.
    EXPECT_EQ(coordinator->finished.load(), 2);
}

}  // namespace
}  // namespace wim_dax::coordinator
