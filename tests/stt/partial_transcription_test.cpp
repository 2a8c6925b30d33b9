// The live preview worker over a recording of the headless sound server: when passes run,
// which texts are shown, and how it yields to cancellation, engine changes, faults and the
// final transcription.
#include <gtest/gtest.h>

#include <future>

#include "audio_toolkit/recording/test_audio_app.h"
#include "stt/manager_harness.h"
#include "stt/partial_transcription.h"
#include "support/log_capture.h"

namespace wim_dax::stt {
namespace {

using namespace testing;
using audio_toolkit::recording::recording_test::eventually;
using audio_toolkit::recording::recording_test::TestAudioApp;

// The harness brings up what the preview worker needs before it exists: a manager on the system
// clock with whisper-small loaded, and a recording in progress under the binding "transcribe". The
// worker is not started here, so a test can first set the scripted engine's answer or a gate, then
// call start().
struct PartialHarness {
    PartialHarness() {
        auto options = h.options();
        options.clock = system_manager_clock();
        manager.emplace(*TranscriptionManager::create(options));
        EXPECT_TRUE(manager->load_model("whisper-small"));
        recorder = audio.manager();
        EXPECT_TRUE(recorder->try_start_recording("transcribe"));
    }
    ~PartialHarness() {
        // After a failed ASSERT the worker may still be running, and a std::thread destroyed while
        // joinable terminates the program. The recording is therefore ended before the join, in
        // the same order as finish().
        if (recorder) {
            (void)recorder->stop_recording("transcribe");
        }
        if (worker.joinable()) {
            worker.join();
        }
    }

    void start(PartialParams params) {
        // The session number is the generation that stands when start() is called, so the worker
        // begins as the current session.
        PartialWorker args{.manager = *manager,
                           .binding_id = "transcribe",
                           .model_id = "whisper-small",
                           .params = params,
                           .session_number = manager->state().partial_generation,
                           .stop = stop,
                           .recorder = recorder};
        // The arguments are copied into the thread because args is gone as soon as start()
        // returns.
        worker = std::thread([args] { run_partial_session(args); });
    }
    // After the join no pass can add a call or a text, so tests check their final results behind
    // it.
    void finish() {
        (void)recorder->stop_recording("transcribe");
        worker.join();
    }
    std::vector<std::string> shown() const {
        std::vector<std::string> texts;
        for (const auto& payload : h.events.payloads("partial-transcription")) {
            texts.push_back(payload.get<std::string>());
        }
        return texts;
    }
    // Counts engine calls, not shown texts: a pass with a blank or repeated text counts too, and
    // so does a final transcription by the same loader's engines.
    std::size_t passes() { return h.loader->engines->recorded().size(); }

    // The manager is built from the options of h, so h is declared first and destroyed after it.
    ManagerHarness h;
    TestAudioApp audio;
    std::optional<TranscriptionManager> manager;
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> recorder;
    StopFlag stop = std::make_shared<std::atomic<bool>>(false);
    std::thread worker;
};

// With no new samples required between passes, the worker keeps decoding the same audio every 10
// ms. Tests can then wait for a number of passes after a single speak().
constexpr PartialParams kEveryPass{
    .window = 16'000, .interval = 10ms, .min_samples = 1'600, .min_new_samples = 0};

TEST(PartialTranscription, NoPassRunsWhileTheRecordingIsShorterThanTheMinimum) {
    PartialHarness p;
    auto params = kEveryPass;
    // Half a second of speech is 8,000 samples at 16 kHz, well short of these 32,000.
    params.min_samples = 32'000;
    p.start(params);
    p.audio.speak(0.5);
    // About twenty intervals of 10 ms go by, so the worker has had its chances to run a pass.
    std::this_thread::sleep_for(200ms);
    p.finish();
    EXPECT_EQ(p.passes(), 0u);
    EXPECT_TRUE(p.shown().empty());
}

TEST(PartialTranscription, EqualAndBlankTextsAreNotSentAgain) {
    PartialHarness p;
    p.h.loader->engines->set({.text = "  hello "});
    p.start(kEveryPass);
    p.audio.speak(0.5);
    // Three passes with one text give at least two repeats that must not be sent.
    ASSERT_TRUE(eventually([&] { return p.passes() >= 3; }));
    p.h.loader->engines->set({.text = " \n "});
    // Counted after the script has changed, so the wait below is for passes that come after the
    // blank answer was set.
    const auto seen = p.passes();
    ASSERT_TRUE(eventually([&] { return p.passes() >= seen + 2; }));
    p.h.loader->engines->set({.text = "hello world"});
    ASSERT_TRUE(eventually([&] { return p.shown().size() == 2; }));
    p.finish();
    // "  hello " arrives trimmed and once, and the blank text neither shows nor clears anything.
    EXPECT_EQ(p.shown(), (std::vector<std::string>{"hello", "hello world"}));
    const auto call = p.h.loader->engines->recorded().front();
    EXPECT_LE(call.samples, 16'000u) << "at most the window";
    // The worker borrows the engine for a pass; once it has ended, the engine must be back in the
    // manager's slot.
    EXPECT_TRUE(p.manager->lock_engine()->has_value());
}

TEST(PartialTranscription, ACancelDuringAnInferenceReturnsTheEngineAndShowsNothing) {
    PartialHarness p;
    const auto gate = std::make_shared<Gate>();
    p.h.loader->engines->set({.text = "late", .gate = gate});
    p.start(kEveryPass);
    p.audio.speak(0.3);
    // The gate holds the inference open, so the cancel below falls between its start and its
    // result.
    ASSERT_TRUE(gate->wait_entered());
    p.manager->stop_partial_session();
    gate->open();
    // Joined without finish(): the recording is still running, so the cancel alone has to end the
    // worker.
    p.worker.join();
    EXPECT_TRUE(p.shown().empty());
    EXPECT_TRUE(p.manager->lock_engine()->has_value());
    EXPECT_EQ(p.passes(), 1u);
}

TEST(PartialTranscription, AnEngineChangedMidFlightDropsTheBorrowedEngine) {
    PartialHarness p;
    test::LogCapture logs;
    const auto gate = std::make_shared<Gate>();
    p.h.loader->engines->set({.text = "stale", .gate = gate});
    p.start(kEveryPass);
    p.audio.speak(0.3);
    ASSERT_TRUE(gate->wait_entered());
    // Raising the generation while the engine is lent out makes the borrowed one count as
    // outdated, as a model change during a pass would.
    ++p.manager->state().engine_generation;
    p.h.loader->engines->set({.text = "stale"});
    gate->open();
    ASSERT_TRUE(eventually([&] { return logs.contains("the engine was replaced or unloaded"); }));
    p.finish();
    // The slot stays empty, since putting the old engine back would undo the change that happened
    // meanwhile.
    EXPECT_FALSE(p.manager->lock_engine()->has_value());
}

TEST(PartialTranscription, AThrowingEngineUnloadsTheModelAndTellsTheWindows) {
    PartialHarness p;
    p.h.loader->engines->set({.exception = "boom"});
    // Drops events sent while the harness loaded its model, so the single payload expected below
    // can come only from the failure.
    p.h.events.clear();
    p.start(kEveryPass);
    p.audio.speak(0.3);
    // The worker has to end by itself after the exception, as nothing here stops the recording.
    p.worker.join();
    EXPECT_FALSE(p.manager->lock_engine()->has_value());
    EXPECT_EQ(p.manager->get_current_model(), std::nullopt);
    const auto payloads = p.h.events.payloads("model-state-changed");
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0]["event_type"], "unloaded");
    EXPECT_EQ(payloads[0]["error"], "Partial transcription engine panicked: boom");
    // Taking the lock from this thread shows that the worker released it despite the exception; a
    // successful try_lock holds it, hence the unlock.
    EXPECT_TRUE(p.manager->state().transcription_lock.try_lock());
    p.manager->state().transcription_lock.unlock();
}

TEST(PartialTranscription, PassesYieldToTheFinalTranscription) {
    PartialHarness p;
    const auto gate = std::make_shared<Gate>();
    p.h.loader->engines->set({.text = "preview", .gate = gate});
    // Registers the worker with the manager under the generation that start() reads next and with
    // the worker's own stop flag, so the manager's session and the running thread are the same
    // one.
    p.manager->state().partial_session =
        PartialSession{.binding_id = "transcribe",
                       .session_number = p.manager->state().partial_generation,
                       .stop = p.stop};
    p.start(kEveryPass);
    p.audio.speak(0.3);
    ASSERT_TRUE(gate->wait_entered());
    // The preview call is already inside the engine with its own answer and gate, so this script
    // serves the next call, the final one.
    p.h.loader->engines->set({.text = "final"});
    // The recognition step of the dictation's stop.
    auto final_text = std::async(std::launch::async, [&] {
        // Run on another thread because it needs the engine that the held preview pass is using;
        // on this thread the gate below would never be opened.
        return p.manager->transcribe_for_dictation(
            "transcribe", "whisper-small", samples_of(16'000), *p.h.current(), std::nullopt);
    });
    // The gate opens only once the final transcription has announced itself, otherwise the preview
    // could begin another pass first and the count of two would not hold.
    ASSERT_TRUE(eventually([&] { return p.manager->state().final_transcription_active.load(); }));
    gate->open();
    const auto result = final_text.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "final");
    p.worker.join();
    EXPECT_EQ(p.passes(), 2u) << "the preview pass and the final one, nothing after";
    // A peak of one shows that the preview and the final inference never overlapped.
    EXPECT_EQ(p.h.loader->engines->most_running.load(), 1);
}

TEST(PartialTranscription, NothingRunsWithoutTheSelectedModel) {
    PartialHarness p;
    test::LogCapture logs;
    p.manager->unload_model();
    p.start(kEveryPass);
    p.worker.join();
    EXPECT_TRUE(logs.contains("is not loaded after waiting"));
    ASSERT_TRUE(p.manager->load_model("whisper-base"));
    // The first worker was joined above, which this second start relies on: assigning to a
    // std::thread that is still joinable terminates the program.
    p.start(kEveryPass);
    p.worker.join();
    EXPECT_TRUE(logs.contains("does not match selected model whisper-small"));
    EXPECT_EQ(p.passes(), 0u);
}

}  // namespace
}  // namespace wim_dax::stt
