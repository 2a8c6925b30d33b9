// The recognition step of a dictation with a scripted realtime thread: which live sessions
// deliver, and every way back to a plain transcription.
#include <gtest/gtest.h>

#include <future>

#include "settings/field/selected_language.h"
#include "settings/field/selected_model.h"
#include "stt/manager_harness.h"
#include "support/log_capture.h"

namespace wim_dax::stt {
namespace {

using namespace testing;

// Restarts counted; the port and start results are scripted.
class FakeSidecarManager : public SidecarManager {
public:
    // Reports MLX Audio as the backend, the one whose restart on a time-out is tested below.
    SpeechBackend speech_backend() const override { return SpeechBackend::MlxAudio; }
    // Notes the port and succeeds, so a test can check both which port was freed and how often.
    std::expected<void, std::string> free_sidecar_port(std::uint16_t port) override {
        freed.push_back(port);
        return {};
    }
    // Counts the call before giving the scripted result, so a start that fails is counted too.
    std::expected<void, std::string> start_mlx_audio() override {
        ++starts;
        return start_result;
    }
    // This and the next method succeed without touching starts, which therefore counts
    // start_mlx_audio calls alone.
    std::expected<void, std::string> start_speech_runtime() override { return {}; }
    std::expected<void, std::string> ensure_mlx_audio_running() override { return {}; }

    std::vector<std::uint16_t> freed;
    int starts = 0;
    // Holds success unless a test assigns an error.
    std::expected<void, std::string> start_result;
};

// What the scripted thread does once it is asked to finalise. Gone is the exception: no thread is
// started at all.
enum class Thread { Reply, Error, Silent, Hangs, Gone, Disconnects };

// Joins a real TranscriptionManager to a scripted engine, a fake sidecar and a scripted realtime
// thread. A test calls realtime() to fill the slot, then step() to run the recognition. Text tells
// the two paths apart: "batch text" comes from the engine, "live text" from the thread.
struct StepHarness {
    StepHarness() {
        settings::field::selected_model(h.settings) = "realtime";
        settings::field::selected_language(h.settings) = "en";
        h.add_file_model("realtime", "Realtime", models::EngineType::Whisper);
        auto options = h.options();
        // The closure holds this harness's address, so the harness must stay where it was built.
        options.sidecar_manager = [this] { return &sidecar; };
        manager.emplace(*TranscriptionManager::create(options));
        h.loader->engines->set({.text = "batch text"});
    }
    // The thread uses h, held and the counters, so it must end before they are destroyed;
    // destroying a joinable std::thread would also terminate the program. The join returns only if
    // the thread was aborted, answered, or saw its channel close.
    ~StepHarness() {
        if (thread.joinable()) {
            thread.join();
        }
    }

    // Puts a realtime session in the slot whose thread behaves as `how`.
    void realtime(Thread how, std::string binding = "transcribe", std::string model = "realtime") {
        auto [sender, receiver] = audio_toolkit::make_channel<RealtimeCommand>();
        // The harness keeps its own copy so that a test can take the stop flag from it before
        // step() runs.
        session = RealtimeSession{.binding_id = std::move(binding),
                                  .model_id = std::move(model),
                                  .session_number = 1,
                                  .commands = std::move(sender)};
        manager->state().partial_session = session;
        if (how == Thread::Gone) {
            return;  // the receiver is dropped at once
        }
        // The receiver moves into the thread, so its lifetime is the thread's: when the lambda
        // ends, later sends find nobody. The closure is mutable because recv() is called on that
        // moved-in receiver.
        thread = std::thread([this, how, commands = std::move(receiver)]() mutable {
            // The loop also ends when the last sender is gone, which is how a thread that got no
            // command still finishes.
            while (auto command = commands.recv()) {
                if (std::holds_alternative<RealtimeAbort>(*command)) {
                    aborts++;
                    // A hanging thread counts the abort but reads on until the channel closes; the
                    // other kinds stop at the first abort.
                    if (how != Thread::Hangs) {
                        return;
                    }
                    continue;
                }
                auto& finalize = std::get<RealtimeFinalize>(*command);
                // Stored before any reply is sent, so the count is there once step() has the
                // answer. It stays 0 if no finalise command arrived.
                finalized_samples = finalize.samples->size();
                switch (how) {
                    case Thread::Reply:
                        finalize.reply.send(LiveTranscript{.text = "um live text"});
                        return;
                    case Thread::Error:
                        finalize.reply.send(std::unexpected(std::string("socket closed")));
                        return;
                    case Thread::Disconnects:
                        // Leaving the loop destroys the command with its unsent reply, so the
                        // waiting side sees a disconnect, not an answer.
                        return;
                    case Thread::Hangs:
                        // Moves the harness clock past the 120-second limit, so the time-out is
                        // reached without a real wait.
                        h.clock->advance(121s);
                        // Keeps the reply's sender alive. If it were dropped here, the wait could
                        // end as a disconnect and the time-out would not be tested.
                        held.emplace(std::move(finalize.reply));
                        break;
                    default:
                        return;
                }
            }
        });
    }

    // Runs the step for the "transcribe" binding on 16,000 samples. The model can be overridden;
    // the default matches the session that realtime() makes by default.
    std::expected<TranscriptionResult, std::string> step(std::string_view model = "realtime") {
        // Drop the session copy so that only the slot holds the sender.
        session.reset();
        return manager->transcribe_for_dictation("transcribe", model, samples_of(16'000),
                                                 *h.current(), std::nullopt);
    }

    // Declared before the manager, as is the sidecar, so both outlive it: members are destroyed in
    // reverse order.
    ManagerHarness h;
    FakeSidecarManager sidecar;
    std::optional<TranscriptionManager> manager;
    std::optional<RealtimeSession> session;
    std::optional<audio_toolkit::Sender<RealtimeFinalReply>> held;
    std::thread thread;
    // This and the sample count are written by the scripted thread and read by the test, hence
    // atomic.
    std::atomic<int> aborts{0};
    std::atomic<std::size_t> finalized_samples{0};
};

// Polls for up to 500 × 5 ms, about 2.5 seconds, because step() can return before the other thread
// has read its abort. True means exactly one abort was seen; a second one already counted makes it
// false.
bool eventually_aborted(const StepHarness& s) {
    for (int i = 0; i < 500 && s.aborts == 0; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    return s.aborts == 1;
}

TEST(DictationRecognitionStep, WithoutALiveSessionItIsAPlainTranscription) {
    StepHarness s;
    const auto result = s.step();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "batch text");
    EXPECT_EQ(s.h.loader->attempts().size(), 1u);
}

TEST(DictationRecognitionStep, APartialSessionIsStoppedAndTheRecordingTranscribed) {
    StepHarness s;
    PartialSession partial{.binding_id = "transcribe"};
    // Taken before the step, which empties the slot; the flag is shared, so the copy still shows
    // the change afterwards.
    const auto stop = partial.stop;
    s.manager->state().partial_session = partial;
    const auto result = s.step();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "batch text");
    EXPECT_TRUE(*stop);
    EXPECT_FALSE(s.manager->state().partial_session.has_value());
}

TEST(DictationRecognitionStep, ASessionOfAnotherBindingOrModelIsAborted) {
    // Each case differs from the step's own "transcribe" and "realtime" in one field, so either
    // mismatch alone must be enough to refuse the session.
    const std::pair<const char*, const char*> cases[] = {
        {"transcribe_with_post_process", "realtime"}, {"transcribe", "whisper-small"}};
    for (const auto& [binding, model] : cases) {
        StepHarness s;
        s.realtime(Thread::Reply, binding, model);
        const auto stop = s.session->stop;
        const auto result = s.step();
        // The thread ends on the abort, so joining first makes the counters below final.
        s.thread.join();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, "batch text") << binding;
        EXPECT_EQ(s.aborts, 1) << binding;
        // No finalise command was sent: the recording did not go to a session that was not its
        // own.
        EXPECT_EQ(s.finalized_samples, 0u) << binding;
        EXPECT_TRUE(*stop);
    }
}

TEST(DictationRecognitionStep, TheFinalReplyIsTheResult) {
    StepHarness s;
    s.realtime(Thread::Reply);
    const auto stop = s.session->stop;
    const auto result = s.step();
    ASSERT_TRUE(result);
    // The thread sent "um live text", so the filler word was removed on the way.
    EXPECT_EQ(result->text, "live text") << "cleaned up like any transcript";
    EXPECT_TRUE(result->segments.empty());
    EXPECT_EQ(result->model_wait_ms, 0u);
    EXPECT_TRUE(result->ready_at_entry);
    EXPECT_FALSE(result->prompt_applied);
    // 16,000 samples at 16 kHz are one second.
    EXPECT_EQ(result->audio_ms, 1'000u);
    EXPECT_EQ(result->model_id, "realtime");
    EXPECT_EQ(s.finalized_samples, 16'000u);
    EXPECT_TRUE(*stop);
    EXPECT_TRUE(s.h.loader->attempts().empty()) << "no model was loaded";
}

TEST(DictationRecognitionStep, EveryFailureOfTheLivePathFallsBackToTranscription) {
    struct Case {
        Thread how;
        // The warning expected exactly once, or null where the log is not checked.
        const char* log;
    };
    const Case cases[] = {
        {Thread::Error, "Realtime STT finalization failed: socket closed"},
        {Thread::Disconnects, "Realtime STT finalization worker disconnected"},
        {Thread::Gone, nullptr},
    };
    for (const auto& c : cases) {
        StepHarness s;
        test::LogCapture logs;
        s.realtime(c.how);
        const auto result = s.step();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, "batch text");
        if (c.log != nullptr) {
            EXPECT_EQ(logs.count(log::Level::Warn, c.log), 1u) << c.log;
        }
        EXPECT_EQ(s.sidecar.starts, 0) << "only a time-out restarts the server";
    }
}

TEST(DictationRecognitionStep, NoReplyIn120SecondsAbortsRestartsTheServerAndFallsBack) {
    StepHarness s;
    test::LogCapture logs;
    // The restart is scripted to fail as well, which shows that the batch transcription does not
    // depend on it.
    s.sidecar.start_result = std::unexpected(std::string("port busy"));
    s.realtime(Thread::Hangs);
    const auto result = s.step();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "batch text");
    // Polled, not joined: a hanging thread goes on after the abort and ends only when its channel
    // closes.
    EXPECT_TRUE(eventually_aborted(s));
    EXPECT_EQ(s.sidecar.freed, std::vector<std::uint16_t>{kMlxAudioPort});
    EXPECT_EQ(s.sidecar.starts, 1);
    EXPECT_TRUE(logs.contains("restarting the sidecar before batch fallback"));
    EXPECT_EQ(
        logs.count(log::Level::Warn, "Failed to restart timed-out mlx-audio sidecar: port busy"),
        1u);
    s.manager->state().partial_session.reset();  // lets the thread's channel close
}

}  // namespace
}  // namespace wim_dax::stt
