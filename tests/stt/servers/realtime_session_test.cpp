// The realtime session against a WebSocket fake on 127.0.0.1 that keeps every appended sample:
// the audio it receives must equal the recording, never a sample twice or lost.
#include <gtest/gtest.h>

#include <future>

#include "settings/settings_types.h"
#include "stt/servers/fake_realtime_server.h"
#include "stt/servers/realtime_session.h"
#include "stt/servers/server_fixture.h"
#include "stt/servers/wire_audio.h"
#include "support/log_capture.h"

namespace wim_dax::stt::servers {
namespace {

using namespace testing;
using nlohmann::json;

constexpr std::string_view kDelta = "conversation.item.input_audio_transcription.delta";

std::string delta(std::string_view text) {
    return json{{"type", kDelta}, {"delta", text}}.dump();
}

// A recording the test grows by hand; `grow_on_catch_up` samples more arrive while a catch-up
// snapshot is taken, as when the recorder races the session.
class HandRecording {
public:
    // The samples run through magnitudes 1/2001 to 2000/2001 with alternating sign: sample 0 is
    // -1/2001, sample 1 is +2/2001. None is zero and neighbours differ, so a sample that is
    // dropped, doubled or moved shows up when the received audio is compared with the recording.
    HandRecording() {
        for (std::size_t i = 0; i < all_.size(); ++i) {
            all_[i] = static_cast<float>((i % 2000) + 1) / 2001.0f * (i % 2 ? 1.0f : -1.0f);
        }
    }
    // Takes the absolute length, not an increment. It must stay within the 200,000 prepared
    // samples, because the tap builds its iterators from it unchecked.
    void show(std::size_t count) {
        std::lock_guard lock(mutex_);
        visible_ = count;
    }
    void grow_on_catch_up(std::size_t extra) {
        std::lock_guard lock(mutex_);
        race_ = extra;
    }
    // The session thread calls the returned function while the test thread calls show(), hence the
    // lock. The function keeps a pointer to this object, so the recording must outlive the
    // session.
    RecordingTap tap() {
        return [this](std::size_t newest) -> std::optional<audio_toolkit::RecordingSnapshot> {
            std::lock_guard lock(mutex_);
            // A request above the regular snapshot size marks a catch-up. The extra samples are
            // added before the tail is cut, and std::exchange lets the race happen once. With
            // 150,000 visible, 5,000 extra and 140,000 requested, the snapshot covers 15,000 to
            // 155,000; a session that had sent 10,000 then misses samples 10,000 to 15,000.
            if (newest > kRealtimeSnapshotSamples) {
                visible_ += std::exchange(race_, 0);
            }
            const std::size_t count = std::min(newest, visible_);
            return audio_toolkit::RecordingSnapshot{
                std::vector<float>(all_.begin() + static_cast<long>(visible_ - count),
                                   all_.begin() + static_cast<long>(visible_)),
                visible_};
        };
    }
    // Ignores how much is visible, so a test can finalize with more or fewer samples than the tap
    // has shown. It needs no lock, as the samples do not change after construction.
    SharedSamples first(std::size_t count) const {
        return std::make_shared<const std::vector<float>>(all_.begin(),
                                                          all_.begin() + static_cast<long>(count));
    }

private:
    std::vector<float> all_ = std::vector<float>(200'000);
    std::mutex mutex_;
    std::size_t visible_ = 0;
    std::size_t race_ = 0;
};

// The expected server content: each sample is converted on its own, so the result does not depend
// on how the session split the audio into appends.
std::vector<std::int16_t> wire(const SharedSamples& samples) {
    std::vector<std::int16_t> out;
    for (const float sample : *samples) {
        out.push_back(pcm16_rounded(sample));
    }
    return out;
}

struct RealtimeHarness {
    explicit RealtimeHarness(RealtimeScript script = {}) : server(std::move(script)) {
        EXPECT_TRUE(h.manager().load_model("whisper-small"));
        auto [sender, receiver] = audio_toolkit::make_channel<RealtimeCommand>();
        commands = std::move(sender);
        // The slash added to the endpoint makes each session also exercise the trimming of the
        // URL. The short stream and command waits keep the passes frequent, so that growth of the
        // recording is picked up quickly.
        RealtimeWorker worker{.manager = h.manager(),
                              .endpoint = server.endpoint() + "/",
                              .binding_id = "transcribe",
                              .model_id = "whisper-small",
                              .model_source = "/models/MLX/Voxtral Mini~4b",
                              .session_number = 1,
                              .stop = stop,
                              .recording = recording.tap(),
                              .commands = std::move(receiver),
                              .timings = {.preload_wait = 1s,
                                          .ready_timeout = 2s,
                                          .stream_timeout = 10ms,
                                          .command_wait = 30ms}};
        // Started last, once the members the worker refers to exist. The lambda is mutable because
        // the worker is moved out of it into the session.
        thread = std::thread(
            [worker = std::move(worker)]() mutable { run_realtime_session(std::move(worker)); });
    }
    // The session uses the manager and the recording, so it must be joined before the members are
    // destroyed. Setting the flag and giving up this sender tell it to end; after finalize() the
    // thread is already joined and the check skips it.
    ~RealtimeHarness() {
        *stop = true;
        commands = {};
        if (thread.joinable()) {
            thread.join();
        }
    }
    // Blocks until the session replies, then joins it, so the server's records are complete when
    // the test reads them. Call it at most once per harness, since a second join would throw. A
    // reply channel that closes without an answer becomes the error "no reply".
    RealtimeFinalReply finalize(const SharedSamples& samples) {
        auto [reply, replies] = audio_toolkit::make_channel<RealtimeFinalReply>();
        commands.send(RealtimeFinalize{std::move(reply), samples});
        auto answer = replies.recv();
        thread.join();
        return answer ? std::move(*answer) : std::unexpected(std::string("no reply"));
    }
    // Polls for about 20 seconds (2,000 rounds of 10 ms). The first count that reaches the target
    // decides: exactly the target is a success, while an overshoot gives false, so samples sent
    // twice are caught here.
    bool wait_for_samples(std::size_t count) const {
        for (int i = 0; i < 2000; ++i) {
            if (server.samples().size() >= count) {
                return server.samples().size() == count;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    std::vector<std::string> shown() const {
        std::vector<std::string> texts;
        for (const auto& payload : h.events.payloads("partial-transcription")) {
            texts.push_back(payload.get<std::string>());
        }
        return texts;
    }

    ManagerHarness h;
    HandRecording recording;
    FakeRealtimeServer server;
    StopFlag stop = std::make_shared<std::atomic<bool>>(false);
    audio_toolkit::Sender<RealtimeCommand> commands;
    std::thread thread;
};

TEST(Realtime, UrlAndSessionUpdate) {
    // Both trailing slashes go, http becomes ws, and the slash and space in the model name are
    // percent-encoded, while the tilde, dot, underscore and hyphen stay as they are.
    EXPECT_EQ(realtime_url("http://127.0.0.1:8018//", "org/Model X~1.b_c-d"),
              "ws://127.0.0.1:8018/v1/realtime?model=org%2FModel%20X~1.b_c-d");
    RealtimeHarness r;
    // Finalizing with an empty recording must still succeed: the session sends its update and the
    // commit, with no append between them.
    ASSERT_TRUE(r.finalize(r.recording.first(0)));
    EXPECT_EQ(r.server.target(), "/v1/realtime?model=%2Fmodels%2FMLX%2FVoxtral%20Mini~4b");
    const auto messages = r.server.messages();
    ASSERT_EQ(messages.size(), 2u) << "no append without samples";
    const std::string source = "/models/MLX/Voxtral Mini~4b";
    // The whole object is compared, so an additional field would fail, and so would a
    // turn_detection that is left out instead of sent as null.
    EXPECT_EQ(messages[0], (json{{"type", "session.update"},
                                 {"session",
                                  {{"model", source},
                                   {"audio",
                                    {{"input",
                                      {{"format", {{"type", "audio/pcm"}, {"rate", 16000}}},
                                       {"transcription", {{"model", source}}},
                                       {"turn_detection", nullptr}}}}}}}}));
    EXPECT_EQ(messages[1], (json{{"type", "input_audio_buffer.commit"}}));
}

TEST(Realtime, StreamedAudioEqualsTheRecording) {
    RealtimeHarness r;
    // The steps include growth by a single sample, 3,000 to 3,001, and larger jumps. Each length
    // must arrive exactly before the next is shown, so an error is tied to the step that caused
    // it.
    for (const std::size_t count : {3'000u, 3'001u, 20'000u, 40'000u}) {
        r.recording.show(count);
        ASSERT_TRUE(r.wait_for_samples(count)) << count;
    }
    // There is no wait after this growth: the last 1,000 samples may go out in a streaming pass or
    // with the final append, and the result must be the same either way.
    r.recording.show(41'000);
    const auto recording = r.recording.first(41'000);

    const auto reply = r.finalize(recording);

    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->text, "final words");
    EXPECT_EQ(r.server.samples(), wire(recording));
    EXPECT_TRUE(r.server.closed_by_client());
}

TEST(Realtime, StopBeforeTheFirstPassSendsTheWholeRecordingAtTheEnd) {
    RealtimeHarness r;
    // The tap shows nothing in this test, so the session has sent no audio when the finalize
    // arrives. All 12,345 samples therefore travel in one append.
    const auto recording = r.recording.first(12'345);
    ASSERT_TRUE(r.finalize(recording));
    EXPECT_EQ(r.server.samples(), wire(recording));
    EXPECT_EQ(r.server.appends(), 1u);
}

TEST(Realtime, BacklogBeyondOneSnapshotIsCaughtUp) {
    RealtimeHarness r;
    r.recording.show(10'000);
    ASSERT_TRUE(r.wait_for_samples(10'000));
    // The jump leaves 140,000 samples unsent, more than a regular snapshot returns. Waiting for
    // them before finalizing proves that streaming caught up, rather than the final append filling
    // the gap.
    r.recording.show(150'000);
    ASSERT_TRUE(r.wait_for_samples(150'000));
    const auto recording = r.recording.first(150'000);
    ASSERT_TRUE(r.finalize(recording));
    EXPECT_EQ(r.server.samples(), wire(recording));
}

TEST(Realtime, BacklogThatRacesTheCatchUpGoesOutWithTheFinalAppend) {
    test::LogCapture logs;
    RealtimeHarness r;
    r.recording.show(10'000);
    ASSERT_TRUE(r.wait_for_samples(10'000));
    // Must be set before the longer recording is shown, or the catch-up could run before the race
    // is armed.
    r.recording.grow_on_catch_up(5'000);
    r.recording.show(150'000);
    for (int i = 0; i < 4000 && !logs.contains("catch-up snapshot raced"); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(logs.contains(
        "Realtime STT catch-up snapshot raced recording growth; deferring 5000 samples to the "
        "lossless final append"));
    // The final recording has 150,000 shown samples plus the 5,000 that arrived during the
    // catch-up. The deferred samples must still reach the server in their place, which the full
    // comparison checks.
    const auto recording = r.recording.first(155'000);
    ASSERT_TRUE(r.finalize(recording));
    EXPECT_EQ(r.server.samples(), wire(recording));
}

TEST(Realtime, FinalRecordingShorterThanSentAppendsNothingMore) {
    RealtimeHarness r;
    r.recording.show(20'000);
    ASSERT_TRUE(r.wait_for_samples(20'000));
    // Counted before finalizing. With 20,000 samples sent and a final recording of 15,000 there is
    // no remainder, so the count must not change and the commit must be the last message.
    const auto appends = r.server.appends();
    ASSERT_TRUE(r.finalize(r.recording.first(15'000)));
    EXPECT_EQ(r.server.samples(), wire(r.recording.first(20'000)));
    EXPECT_EQ(r.server.appends(), appends);
    EXPECT_EQ(r.server.messages().back(), (json{{"type", "input_audio_buffer.commit"}}));
}

TEST(Realtime, DeltasReachTheOverlayAndFormTheTranscriptWhenCompletedHasNone) {
    // The completed event carries no transcript, so the text is put together from the deltas: two
    // blanks, "hel" and "lo" give "  hello". The overlay gets the running text without its leading
    // blanks, and nothing while it is still blank.
    RealtimeHarness r(
        {.on_commit = {delta("  "), delta("hel"), delta("lo"),
                       R"({"type":"conversation.item.input_audio_transcription.completed"})"}});
    const auto reply = r.finalize(r.recording.first(100));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->text, "  hello");
    EXPECT_EQ(r.shown(), (std::vector<std::string>{"hel", "hello"}))
        << "a blank text shows nothing";
}

TEST(Realtime, FinalizingFailuresAreReplied) {
    struct Case {
        std::vector<std::string> on_commit;
        std::string error;
    };
    // An error without a message falls back to "unknown error". The last two texts are compared as
    // prefixes because a variable reason follows them; in the final case the server answers the
    // commit with nothing, so the completion does not come.
    const Case cases[] = {
        {{R"({"type":"error","error":{"message":"model exploded"}})"},
         "Realtime STT server error: model exploded"},
        {{R"({"type":"error"})"}, "Realtime STT server error: unknown error"},
        {{"not json"}, "Invalid realtime STT response: "},
        {{}, "Realtime STT finalization did not complete: "},
    };
    for (const auto& c : cases) {
        RealtimeHarness r({.on_commit = c.on_commit});
        const auto reply = r.finalize(r.recording.first(10));
        ASSERT_FALSE(reply);
        EXPECT_TRUE(reply.error().starts_with(c.error)) << reply.error();
    }
}

TEST(Realtime, FailedSessionFallsBackToTheBatchTranscription) {
    // The two rounds fail at different moments: on the first append, while audio is still
    // streaming, and on the commit, when the final text is already awaited. Both must end in the
    // batch text.
    for (const bool during_streaming : {true, false}) {
        RealtimeScript script;
        if (during_streaming) {
            script.on_first_append = {R"({"type":"error","error":{"message":"gone"}})"};
        } else {
            script.on_commit = {R"({"type":"error","error":{"message":"gone"}})"};
        }
        test::LogCapture logs;
        RealtimeHarness r(script);
        r.h.loader->engines->set({.text = "batch text"});
        if (during_streaming) {
            // The recording keeps growing as a live one does: an error that arrives after a
            // pass stopped reading is read with the next append.
            for (int i = 0; i < 4000 && !logs.contains("fall back to batch mode"); ++i) {
                r.recording.show(1'000 + 10 * static_cast<std::size_t>(i));
                std::this_thread::sleep_for(5ms);
            }
            EXPECT_TRUE(logs.contains(
                "Realtime STT provider failed for binding transcribe and model whisper-small: "
                "Realtime STT server error: gone. Final transcription will fall back to batch "
                "mode."));
        }
        // Registers the running session in the manager's state, with the same binding and model as
        // the call below, so that the dictation tries to finalize it before it falls back.
        r.h.manager().state().partial_session = RealtimeSession{.binding_id = "transcribe",
                                                                .model_id = "whisper-small",
                                                                .session_number = 1,
                                                                .stop = r.stop,
                                                                .commands = r.commands};
        // Gives up the harness's sender, leaving the copy stored in the manager's state.
        r.commands = {};

        const auto result = r.h.manager().transcribe_for_dictation(
            "transcribe", "whisper-small", r.recording.first(16'000), *r.h.current(), std::nullopt);

        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->text, "batch text");
        if (!during_streaming) {
            EXPECT_TRUE(
                logs.contains("Realtime STT finalization failed: Realtime STT server error: gone"));
        }
    }
}

TEST(Realtime, UnloadWaitsForTheSession) {
    RealtimeHarness r;
    r.recording.show(500);
    ASSERT_TRUE(r.wait_for_samples(500));
    // The future is declared after the harness, so it is destroyed first: its destructor waits for
    // the unload while the manager still exists.
    auto unloaded = std::async(std::launch::async, [&] { r.h.manager().unload_model(); });
    // The unload must still be blocked after 200 ms because the session is running. The abort then
    // ends the session, and the unload has to follow without a finalize.
    EXPECT_EQ(unloaded.wait_for(200ms), std::future_status::timeout);
    r.commands.send(RealtimeAbort{});
    EXPECT_EQ(unloaded.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(r.server.closed_by_client());
}

}  // namespace
}  // namespace wim_dax::stt::servers
