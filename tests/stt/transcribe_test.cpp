// Transcribing a finished recording: the model wait and load, the error texts, the result's
// fields and timings.
#include <gtest/gtest.h>

#include <future>

#include "settings/field/selected_model.h"
#include "stt/manager_harness.h"
#include "support/log_capture.h"

namespace wim_dax::stt {
namespace {

using namespace testing;

// A transcription that starts while a background load of `model` waits at the loader's gate.
std::future<std::expected<TranscriptionResult, std::string>> transcribe_during_background_load(
    ManagerHarness& h, const char* model) {
    // The gate must be in place before the load starts, and waiting for the loader to enter it
    // guarantees that the load is under way when the transcription begins. The caller has to open
    // the gate and keep the harness alive until the future is done.
    h.loader->load_gate = std::make_shared<Gate>();
    h.manager().initiate_model_load(model);
    EXPECT_TRUE(h.loader->load_gate->wait_entered());
    return std::async(std::launch::async, [&h] {
        return h.manager().transcribe(samples_of(1600), *h.current(), std::nullopt);
    });
}

TEST(TranscriptionManager, TranscribeErrorsHaveTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(ManagerHarness&)> arrange;
        const char* error;
    };
    // Each case changes one thing in a fresh harness: a blank selection, an unknown id, a failing
    // load, and a failing run. The texts differ by stage, so they also show how far the call got.
    const Case cases[] = {
        {"no model",
         [](ManagerHarness& h) {
             h.change([](auto& s) { settings::field::selected_model(s) = "  "; });
         },
         "No transcription model is selected."},
        {"unknown model",
         [](ManagerHarness& h) {
             h.change([](auto& s) { settings::field::selected_model(s) = "nope"; });
         },
         "Model not found: nope"},
        {"load failure", [](ManagerHarness& h) { h.loader->load_errors = {"bad magic"}; },
         "Failed to load whisper model whisper-small: bad magic"},
        {"run failure", [](ManagerHarness& h) { h.loader->engines->set({.error = "decoder"}); },
         "Whisper transcription failed: inference error: decoder"},
    };
    for (const auto& c : cases) {
        ManagerHarness h;
        c.arrange(h);
        const auto result = h.manager().transcribe(samples_of(1600), *h.current(), std::nullopt);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        // A failed call must leave nothing behind: the active flag is cleared and the
        // transcription lock can be taken, or the next transcription would be blocked. The lock
        // taken by this check is released again right away.
        EXPECT_FALSE(h.manager().state().final_transcription_active) << c.name;
        EXPECT_TRUE(h.manager().state().transcription_lock.try_lock()) << c.name;
        h.manager().state().transcription_lock.unlock();
    }
    ManagerHarness h;
    h.loader->engines->set({.error = "decoder"});
    (void)h.manager().transcribe(samples_of(1600), *h.current(), std::nullopt);
    // Only the run failed, not the model, so the engine must be back in its slot for the next
    // call.
    EXPECT_TRUE(h.manager().lock_engine()->has_value()) << "the engine goes back after a run error";
}

TEST(TranscriptionManager, AModelTakenAwayBeforeTheInferenceIsReported) {
    ManagerHarness h;
    ASSERT_TRUE(h.manager().load_model("whisper-small"));
    // An unload that runs between the wait and the inference.
    h.loader->engines->set({.text = "never"});
    auto& state = h.manager().state();
    // Holding the load lock stalls the transcription before it can use the engine. The short sleep
    // gives it time to get there; the engine is then removed and the lock released, so the call
    // goes on to find an empty slot.
    std::unique_lock load(state.load_lock);
    auto result = std::async(std::launch::async, [&] {
        return h.manager().transcribe(samples_of(1600), *h.current(), std::nullopt);
    });
    std::this_thread::sleep_for(50ms);
    // The engine's own lock is held just for this statement, so it is free again before the
    // transcription resumes.
    h.manager().lock_engine()->reset();
    load.unlock();
    const auto answer = result.get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "Model failed to load after auto-load attempt. Please check your model settings.");
}

TEST(TranscriptionManager, EmptySamplesGiveAnEmptyResultAndLoadNothing) {
    ManagerHarness h;
    // A blank selection is an error for real audio, so success here shows that the empty recording
    // is recognised before the model is looked at.
    h.change([](auto& s) { settings::field::selected_model(s) = " "; });
    const auto result = h.manager().transcribe(samples_of(0), *h.current(), std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "");
    EXPECT_EQ(result->model_id, "");
    EXPECT_FALSE(result->ready_at_entry);
    EXPECT_TRUE(h.loader->attempts().empty());
    EXPECT_EQ(h.manager().state().last_activity_ms, ManualClock::kStartUnixMs);
}

TEST(TranscriptionManager, ASingleSampleIsTranscribedWithTheResultFields) {
    ManagerHarness h;
    // The blanks around the id must be trimmed, both for finding the model and in the reported id.
    h.change([](auto& s) { settings::field::selected_model(s) = " whisper-small "; });
    h.loader->engines->set({.text = "hello there"});
    h.clock->advance(3s);
    const auto result =
        h.manager().transcribe(samples_of(1), *h.current(), std::vector<std::string>{"Dax"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "hello there");
    EXPECT_EQ(result->model_id, "whisper-small");
    // At 16,000 samples per second one sample lasts 0.0625 ms, which is cut to 0. The 32,000
    // samples further down give 2,000 ms.
    EXPECT_EQ(result->audio_ms, 0u);
    // The first call has to load the model itself and so is not ready at entry; the second finds
    // it loaded.
    EXPECT_FALSE(result->ready_at_entry);
    EXPECT_TRUE(result->prompt_applied);
    EXPECT_EQ(h.loader->engines->recorded()[0].samples, 1u);
    EXPECT_EQ(h.loader->engines->recorded()[0].whisper->initial_prompt, "Dax");
    // The manual clock was moved 3 seconds before the call, so the activity time must be the start
    // plus 3,000 ms, which shows that the transcription updated it.
    EXPECT_EQ(h.manager().state().last_activity_ms, ManualClock::kStartUnixMs + 3'000);

    const auto again = h.manager().transcribe(samples_of(32'000), *h.current(), std::nullopt);
    EXPECT_TRUE(again->ready_at_entry);
    EXPECT_FALSE(again->prompt_applied) << "no prompt words";
    EXPECT_EQ(again->audio_ms, 2'000u);
}

TEST(TranscriptionManager, PromptWordsApplyOnlyToWhisper) {
    ManagerHarness h;
    // This model takes no prompt words: the transcription must still succeed and report that they
    // were not applied, instead of failing.
    h.change([](auto& s) { settings::field::selected_model(s) = "parakeet"; });
    const auto result =
        h.manager().transcribe(samples_of(1600), *h.current(), std::vector<std::string>{"Dax"});
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->prompt_applied);
}

TEST(TranscriptionManager, TranscribeWaitsForABackgroundLoadAndCountsTheWait) {
    ManagerHarness h;
    // One second below the 120-second limit, so the wait is long but must still succeed.
    h.loader->load_delay = 119s;
    auto result = transcribe_during_background_load(h, "whisper-small");
    // The gate may open only once the transcription is waiting on the clock; otherwise part of the
    // 119 seconds could pass before its wait began and the measured time would be too short.
    ASSERT_TRUE(h.clock->wait_for_waiter());
    h.loader->load_gate->open();
    const auto answer = result.get();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_FALSE(answer->ready_at_entry);
    EXPECT_GE(answer->model_wait_ms, 119'000u);
    EXPECT_LT(answer->model_wait_ms, 119'100u);
    // One attempt means that the transcription used the background load instead of starting its
    // own.
    EXPECT_EQ(h.loader->attempts().size(), 1u);
}

TEST(TranscriptionManager, TranscribeGivesUpOnABackgroundLoadAfter120Seconds) {
    ManagerHarness h;
    auto result = transcribe_during_background_load(h, "whisper-base");
    ASSERT_TRUE(h.clock->wait_for_waiter());
    // Moves the manual clock past the limit while the gate is still closed, so the timeout is
    // reached without two minutes of real waiting.
    h.clock->advance(121s);
    const auto answer = result.get();
    // Opened after the answer is in, so the timeout cannot be mistaken for a load that finished in
    // time.
    h.loader->load_gate->open();
    // The load goes on after the transcription gave up, and reports to the harness's events:
    // it must be over before the harness goes.
    ASSERT_TRUE(h.manager().wait_for_background_load(std::chrono::steady_clock::now() + 1h));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Timed out waiting for the transcription model to finish loading.");
}

TEST(TranscriptionManager, ABackgroundLoadOfAnotherModelIsFollowedByTheSelectedOne) {
    ManagerHarness h;
    auto result = transcribe_during_background_load(h, "whisper-base");
    h.loader->load_gate->open();
    ASSERT_TRUE(result.get());
    // The background load brings whisper-base, but whisper-small is selected: the transcription
    // must load that one as a second attempt rather than run on the wrong model.
    EXPECT_EQ(h.loader->attempts().size(), 2u);
    EXPECT_EQ(h.manager().get_current_model(), "whisper-small");
}

TEST(TranscriptionManager, TranscriptionsNeverOverlapAndTheCollectorGetsTheText) {
    ManagerHarness h;
    struct Collected {
        std::mutex mutex;
        std::vector<std::string> texts;
    };
    // Shared ownership keeps the list and its mutex alive for as long as the collector callback
    // exists.
    const auto collected = std::make_shared<Collected>();
    auto options = h.options();
    options.voice_cloning_collector = [collected](const SharedSamples& samples,
                                                  const std::string& text) {
        std::lock_guard lock(collected->mutex);
        collected->texts.push_back(text + " / " + std::to_string(samples->size()));
    };
    // A separate manager is needed because the collector is part of the options given at creation;
    // it still uses the harness's loader, whose engines count concurrent runs.
    auto manager = *TranscriptionManager::create(options);
    std::vector<std::future<std::expected<TranscriptionResult, std::string>>> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(std::async(std::launch::async, [&] {
            return manager.transcribe(samples_of(800), *h.current(), std::nullopt);
        }));
    }
    for (auto& run : runs) {
        EXPECT_TRUE(run.get());
    }
    // Three calls were started at once, yet the highest number of runs seen at the same time must
    // be one.
    EXPECT_EQ(h.loader->engines->most_running.load(), 1);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::vector<std::string> texts;
    // The collector may get the texts after transcribe() has returned, so they are polled for up
    // to 5 seconds. The sleep comes before the lock, so the collector is not kept out while the
    // test waits.
    while (texts.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        std::lock_guard lock(collected->mutex);
        texts = collected->texts;
    }
    // The three entries are equal, so the order in which the runs finished does not matter.
    EXPECT_EQ(texts, std::vector<std::string>(3, "scripted text / 800"));
}

}  // namespace
}  // namespace wim_dax::stt
