// A Whisper or Parakeet row's dictation heard in the speaker's pauses by the row's loaded engine:
// every Whisper utterance decode is prompted with the dictation's recognition hints, and the final
// transcript keeps each utterance's segments timed from the recording's start, as "scratch that"
// needs.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "settings/field/selected_language.h"
#include "settings/field/selected_model.h"
#include "stt/manager_harness.h"
#include "stt/row_session.h"
#include "support/eventually.h"

namespace wim_dax::stt {
namespace {

using namespace testing;

// Samples per second; the other lengths and the millisecond times below are derived from it.
constexpr std::size_t kRate = 16000;
constexpr std::size_t kUtterance = 7 * kRate;  // longer than the shortest cut
// Three runs of 112,000 samples make a recording of 336,000 samples, or 21 seconds.
constexpr std::size_t kPieces = 3;

// A recording of three runs of speech, grown by a tenth of a second at each read until it has
// all been read; read by the session's thread.
class GrowingRecording {
public:
    // Returns the samples from the given position up to what has been recorded so far, which must
    // not lie before that position. Growth happens only here, by 1,600 samples a read, so the
    // whole recording takes 210 reads however fast the session polls. After end() it no longer
    // grows.
    std::optional<audio_toolkit::SpeechRuns> read(std::size_t from) {
        std::lock_guard lock(mutex_);
        if (!ended_) {
            recorded_ = std::min(samples_.size(), recorded_ + kRate / 10);
        }
        audio_toolkit::SpeechRuns runs{.total = recorded_, .recording = !ended_};
        runs.samples.assign(samples_.begin() + static_cast<std::ptrdiff_t>(from),
                            samples_.begin() + static_cast<std::ptrdiff_t>(recorded_));
        // Run starts are positions in the whole recording, not in the returned part. The second
        // run is reported once a sample past 112,000 exists, here at 113,600, and the third
        // likewise after 224,000. The first run, at zero, is not listed.
        for (std::size_t start = kUtterance; start < recorded_; start += kUtterance) {
            runs.run_starts.push_back(start);
        }
        return runs;
    }
    // True once a read has handed out the last sample, since only read() moves the recorded
    // length.
    bool all_read() {
        std::lock_guard lock(mutex_);
        return recorded_ == samples_.size();
    }
    void end() {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    // Needs no lock, because the samples do not change after construction; the mutex guards the
    // recorded length and the ended flag.
    SharedSamples samples() const { return std::make_shared<const std::vector<float>>(samples_); }

private:
    std::mutex mutex_;
    std::vector<float> samples_ = std::vector<float>(kPieces * kUtterance, 0.1f);
    std::size_t recorded_ = 0;
    bool ended_ = false;
};

// Ties together a manager with the row's model loaded, the growing recording and the session
// thread. A test calls start() and then release(), which plays the part of the user letting go of
// the key.
struct RowSession {
    explicit RowSession(std::string model = "whisper-small") : model_id(std::move(model)) {
        auto options = h.options();
        options.clock = system_manager_clock();
        manager.emplace(*TranscriptionManager::create(options));
        EXPECT_TRUE(manager->load_model(model_id));
    }
    ~RowSession() {
        *stop = true;
        // The stop flag is raised just before, so a session whose recording never ended, as after
        // a failed ASSERT, can still be joined.
        if (thread.joinable()) {
            thread.join();
        }
    }

    void start(RecognitionHints hints) {
        auto [commands, receiver] = audio_toolkit::make_channel<RealtimeCommand>();
        // Held by pointer because the thread's lambda is not mutable: a follower captured by value
        // would be const there and could not be moved into run_row_session.
        auto follower = std::make_shared<DictationFollower>(DictationFollower{
            .manager = *manager,
            .session = {"transcribe", model_id, 1, stop, std::move(commands)},
            .recording = [this](std::size_t from) { return recording.read(from); },
            .commands = std::move(receiver),
            .poll = std::chrono::milliseconds(5)});
        thread = std::thread(
            [follower, hints = std::move(hints)] { run_row_session(std::move(*follower), hints); });
    }

    // The release: the recording ends once the session has read it all, and the dictation's
    // recognition step answers.
    std::expected<TranscriptionResult, std::string> release(
        const std::optional<std::vector<std::string>>& prompt_words) {
        // Ending earlier would freeze the recording short of the full samples passed to the
        // recognition step below, and the later utterances would not have been heard.
        EXPECT_TRUE(test::eventually([&] { return recording.all_read(); }));
        recording.end();
        // Takes the same binding and model id as the session, so the answer can be put together
        // from what that session heard.
        return manager->transcribe_for_dictation("transcribe", model_id, recording.samples(),
                                                 *h.current(), prompt_words);
    }

    std::string model_id;
    ManagerHarness h;
    std::optional<TranscriptionManager> manager;
    GrowingRecording recording;
    StopFlag stop = std::make_shared<std::atomic<bool>>(false);
    std::thread thread;
};

TEST(WhisperRowSession, EveryUtteranceIsPromptedWithTheHintsAsTheyStand) {
    RowSession r;
    r.h.change([](auto& s) { settings::field::selected_language(s) = "en"; });
    // The hints are asked for on the session's thread, hence the lock around the count.
    std::mutex asked_mutex;
    int asked = 0;
    r.start([&]() -> std::optional<std::vector<std::string>> {
        std::lock_guard lock(asked_mutex);
        ++asked;
        return std::vector<std::string>{"Zorblax", "Quillon"};
    });
    const auto result = r.release(std::vector<std::string>{"Zorblax", "Quillon"});
    ASSERT_TRUE(result) << result.error();
    const auto calls = r.h.loader->engines->recorded();
    // Exactly three calls also means that the final step did not decode the whole recording again.
    ASSERT_EQ(calls.size(), kPieces) << "heard utterance by utterance";
    for (const auto& call : calls) {
        ASSERT_TRUE(call.whisper);
        EXPECT_EQ(call.whisper->initial_prompt, "Zorblax, Quillon");
        EXPECT_EQ(call.whisper->language, "en");
    }
    // Asked once for each utterance and not once for the dictation, so hints that change while the
    // user speaks reach the next utterance.
    EXPECT_EQ(asked, static_cast<int>(kPieces));
    EXPECT_TRUE(result->prompt_applied);
    // The script answers every call with the same text, so three copies joined by single spaces
    // show that no utterance was lost or doubled.
    EXPECT_EQ(result->text, "scripted text scripted text scripted text");
}

TEST(WhisperRowSession, NoHintsNoPrompt) {
    RowSession r;
    // A null function stands for a dictation without hints.
    r.start(nullptr);
    const auto result = r.release(std::nullopt);
    ASSERT_TRUE(result) << result.error();
    for (const auto& call : r.h.loader->engines->recorded()) {
        EXPECT_EQ(call.whisper->initial_prompt, std::nullopt);
    }
    EXPECT_FALSE(result->prompt_applied);
}

TEST(ParakeetRowSession, EveryUtteranceIsHeardByTheRowsEngineWhileItIsSpoken) {
    RowSession r("parakeet");
    // The constructor only loads the model; the settings handed to the recognition step must
    // select it as well.
    r.h.change([](auto& s) { settings::field::selected_model(s) = "parakeet"; });
    r.start(nullptr);
    const auto result = r.release(std::nullopt);
    ASSERT_TRUE(result) << result.error();
    const auto calls = r.h.loader->engines->recorded();
    ASSERT_EQ(calls.size(), kPieces) << "heard utterance by utterance";
    for (const auto& call : calls) {
        EXPECT_FALSE(call.whisper) << "Parakeet takes the samples alone";
        EXPECT_LT(call.samples, kPieces * kUtterance) << "a part of the recording";
    }
    EXPECT_FALSE(result->prompt_applied);
    EXPECT_EQ(result->text, "scripted text scripted text scripted text");
}

TEST(WhisperRowSession, SegmentsAreTimedFromTheRecordingsStartWhenARetractionIsSpoken) {
    struct Case {
        std::string text;
        bool kept;
    };
    // Each text gets a harness of its own, because a recording can be read to its end only once.
    for (const Case& c : {Case{"buy milk scratch that", true}, Case{"buy milk and eggs", false}}) {
        SCOPED_TRACE(c.text);
        RowSession r;
        // Every utterance gets the same segments, timed from its own start, so any shift in the
        // result was added by the session.
        r.h.loader->engines->set({.text = c.text,
                                  .segments = std::vector<engines::TranscriptionSegment>{
                                      {0.5f, 1.5f, " buy milk"}, {2.0f, 3.0f, " the rest"}}});
        r.start(nullptr);
        const auto result = r.release(std::nullopt);
        ASSERT_TRUE(result) << result.error();
        // Without the spoken cue the segments are left out of the result, although the engine
        // returned them.
        if (!c.kept) {
            EXPECT_TRUE(result->segments.empty());
            continue;
        }
        // Each utterance after the first begins a quarter second before its run of speech.
        const std::vector<TimedSegment> expected{
            {"buy milk", 500, 1500},  {"the rest", 2000, 3000},   {"buy milk", 7250, 8250},
            {"the rest", 8750, 9750}, {"buy milk", 14250, 15250}, {"the rest", 15750, 16750},
        };
        // The second run starts at 7,000 ms, so its utterance begins at 6,750 and a segment at 500
        // lands on 7,250. The third begins at 13,750, which gives 14,250. The first has nothing
        // before it to reach back into, so its times stay as they are.
        EXPECT_EQ(result->segments, expected);
    }
}

}  // namespace
}  // namespace wim_dax::stt
