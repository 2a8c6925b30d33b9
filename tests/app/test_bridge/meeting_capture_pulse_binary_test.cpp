// The running wim_dax binary with a private PulseAudio daemon and paplay playing a tone into its
// sink: the meeting pages list what can be recorded, and a meeting records it from
// start_meeting to stop_meeting. A meeting of recorded speech is transcribed with the system
// recogniser.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <span>
#include <thread>

#include "app/settings_store_file.h"
#include "app/test_bridge/running_app_session.h"
#include "meeting_capture/meeting_json.h"
#include "meeting_capture/meeting_session_store.h"
#include "support/file_bytes.h"
#include "support/fixture_cache.h"
#include "support/process.h"
#include "support/pulse_daemon.h"
#include "support/pulse_tone.h"
#include "support/recorded_tone_meeting.h"
#include "support/speech_fixture.h"
#include "support/tone_power.h"
#include "support/wav_peak.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The recorded "go forward ten meters" as a WAV with half a second of silence around it.
std::filesystem::path spoken_file() {
    // The recording is headerless, so sox has to be told its rate, encoding, width and channel
    // count. The lambda fills the path it is given, and the padding at the front is what the last
    // timing check of the transcription test builds on.
    return test::cached_fixture("meeting", "go-forward-padded", ".wav", [](const auto& path) {
        const auto made = test::run_process(
            {"sox", "-t", "raw", "-r", "16000", "-e", "signed-integer", "-b", "16", "-c", "1",
             test::kGoForwardRecording, "-t", "wav", path.string(), "pad", "0.5", "0.5"});
        ASSERT_EQ(made.exit_code, 0) << made.output;
    });
}

// Shared by the tests here: a private sound daemon for the program's home, and helpers that start
// a meeting, wait for its state and stop it. Waiting goes through the bridge's events and not the
// files, so a state counts once the pages would be told of it.
class PulseSession : public test_bridge::RunningAppSession {
protected:
    void SetUp() override {
        if (!daemon_.ready()) {
            GTEST_SKIP() << "PulseAudio is not available: " << daemon_.failure();
        }
    }

    // Whether a `meeting-updated` event of meeting `id` in `state` came within `limit`.
    bool meeting_reached(const std::string& id, const std::string& state,
                         std::chrono::milliseconds limit) {
        // value() with a default is used because the stream also carries command answers and other
        // events, which may lack these keys.
        const auto matches = [&](const json& message) {
            return message.value("type", "") == "event" &&
                   message.value("event", "") == "meeting-updated" &&
                   message["payload"].value("id", "") == id &&
                   message["payload"].value("state", "") == state;
        };
        // The event may have been read while an earlier call waited for its answer. Matched events
        // stay in the list, so a second wait for the same meeting and state returns at once with
        // the old one.
        if (std::ranges::any_of(events_, matches)) {
            return true;
        }
        // One fixed deadline: unrelated messages use up the time and do not extend it, as a full
        // limit for each receive would.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto got = client_->receive(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()));
            if (!got.message) {
                return false;
            }
            events_.push_back(*got.message);
            if (matches(*got.message)) {
                return true;
            }
        }
        return false;
    }

    // start_meeting of the whole system, as call 1.
    json start_meeting(const std::string& title, bool include_microphone) {
        return invoke(1, "start_meeting",
                      {{"title", title},
                       {"processId", 0},
                       {"microphoneId", "mic"},
                       {"includeMicrophone", include_microphone}});
    }

    // stop_meeting as call 2; whether the meeting was then saved in time.
    bool stop_meeting(const std::string& id) {
        // An ok here only means that the stop was accepted; the "recorded" update says that the
        // meeting has been saved, and the tests read the files after that.
        const json stopped = invoke(2, "stop_meeting", {{"id", id}});
        EXPECT_EQ(stopped["status"], "ok") << stopped.dump();
        return meeting_reached(id, "recorded", 30s);
    }

    std::filesystem::path meeting_dir(const std::string& id) const {
        return home_.data_dir() / "com.tavrolin.wimdax" / "meetings" / id;
    }

    // Built from home_, which exists by now because base classes are constructed before members.
    // The daemon is thus set up before SetUp() asks whether it is ready.
    test::PulseDaemon daemon_{home_};
};

// Adds a tone that is already sounding when the test body begins. The transcription test uses the
// plain base, since a tone would mix with its speech.
class PulseAppSession : public PulseSession {
protected:
    void SetUp() override {
        PulseSession::SetUp();
        // GTEST_SKIP in the base only leaves the base's SetUp, so without this check a machine
        // with no daemon would go on to wait for a tone and report a failure.
        if (!IsSkipped()) {
            ASSERT_TRUE(tone_.wait_until_playing());
        }
    }

    test::PlayingTone tone_;
};

using MeetingCapabilitiesBinaryPulse = PulseAppSession;
using MeetingCapturePulseBinary = PulseAppSession;
using MeetingTranscriptionPulseBinary = PulseSession;

TEST_F(MeetingCapabilitiesBinaryPulse, ListThePlayingProgramAndTheMicrophones) {
    start();
    const json answer = invoke(1, "get_meeting_capabilities");
    ASSERT_EQ(answer["status"], "ok") << answer.dump();
    const json& data = answer["data"];
    EXPECT_EQ(data["supported"], true) << data.dump();
    EXPECT_EQ(data["screen_permission"], true);
    EXPECT_EQ(data["microphone_permission"], true);
    // The app lists its system voices at start; espeak-ng opens a playback stream meanwhile.
    json applications = data["applications"];
    applications.erase(std::remove_if(applications.begin(), applications.end(),
                                      [](const json& a) { return a["bundle_id"] == "espeak-ng"; }),
                       applications.end());
    // An ASSERT, because the next lines index the first element. Only the copy was filtered, so
    // the message still shows the whole answer.
    ASSERT_EQ(applications.size(), 1u) << data.dump();
    EXPECT_EQ(applications[0]["id"], tone_.pid());
    EXPECT_EQ(applications[0]["name"], "paplay");
    // The id "mic" is the one that start_meeting() passes as microphoneId.
    EXPECT_EQ(data["microphones"], json::parse(R"([{"id":"mic","name":"Test Microphone"}])"));
}

TEST_F(MeetingCapturePulseBinary, RecordsTheWholeSystemAndTheMicrophoneUntilStopped) {
    start();
    const json started = start_meeting(" Tone check ", true);
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(started["status"], "ok") << started.dump() << "\n" << app_->output();
    // The command answers before sound is being captured; the switch to "recording" comes as an
    // event, which is waited for next.
    EXPECT_EQ(started["data"]["state"], "starting");
    // The blanks around the title given above are trimmed.
    EXPECT_EQ(started["data"]["title"], "Tone check");
    const std::string id = started["data"]["id"];
    ASSERT_TRUE(meeting_reached(id, "recording", 10s)) << app_->output();

    // Counted from the answer to start_meeting, so the wait for "recording" is part of the three
    // seconds: if that took 0.4 s, 2.6 s remain to sleep.
    std::this_thread::sleep_until(begun + 3s);
    ASSERT_TRUE(stop_meeting(id)) << app_->output();

    const auto dir = meeting_dir(id);
    const auto saved = meeting_capture::read_meeting_session(dir);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->state, "recorded");
    EXPECT_EQ(saved->error, std::nullopt);
    test::expect_three_seconds_of_tone(dir);

    const json listed = invoke(3, "list_meetings");
    ASSERT_EQ(listed["status"], "ok");
    ASSERT_EQ(listed["data"].size(), 1u);
    EXPECT_EQ(listed["data"][0]["state"], "recorded");
}

// A stream that claims the running program's process id stands for its own speech; paplay's
// 440 Hz tone is another program.
TEST_F(MeetingCapturePulseBinary, MeetingSystemTrackLeavesOurOwnPlayback) {
    start();
    // Needs the running program's pid, so it comes after start(). Its 1000 Hz differs from the
    // fixture's 440 Hz, which lets the two be told apart in one track.
    test::PlayingTone ours(app_->pid(), test::tone_file(1000));
    // Two streams: the fixture's tone and this one.
    ASSERT_TRUE(ours.wait_until_playing(2));
    const json started = start_meeting("Own sound", false);
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(started["status"], "ok") << started.dump() << "\n" << app_->output();
    const std::string id = started["data"]["id"];
    ASSERT_TRUE(meeting_reached(id, "recording", 10s)) << app_->output();
    std::this_thread::sleep_until(begun + 3s);
    ASSERT_TRUE(stop_meeting(id)) << app_->output();

    const auto system = test::wav_samples(meeting_dir(id) / "system.wav");
    // Guards the span below: last(16'000) is undefined on a shorter track.
    ASSERT_GE(system.size(), 16'000u);
    // The track's start is silent for a while; its end holds the sound.
    const auto second = std::span(system).last(16'000);
    // The power at each frequency is measured separately. The bounds lie a factor of 1000 apart,
    // so faint noise at 1000 Hz passes while the program's own tone, if recorded, would not.
    EXPECT_GT(test::goertzel(second, 440.0), 1e6) << "the other program";
    EXPECT_LT(test::goertzel(second, 1000.0), 1e3) << "the program's own sound";
}

TEST_F(MeetingTranscriptionPulseBinary, ARecordedMeetingIsTranscribedWithTheSystemRecogniser) {
    test::write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [](json& s) {
        test::offline_dictation(s);
        s["file_transcription_asr_model_id"] = "current_dictation_engine";
    });
    // Prepared before the program starts, so a first run of sox does not lengthen the recording.
    const auto spoken = spoken_file();
    start();
    // Without the microphone there is a single track, which is why each segment below must name
    // "System audio" as its speaker.
    const json started = start_meeting("Spoken check", false);
    ASSERT_EQ(started["status"], "ok") << started.dump() << "\n" << app_->output();
    const std::string id = started["data"]["id"];
    ASSERT_TRUE(meeting_reached(id, "recording", 10s)) << app_->output();
    {
        test::PlayingTone speech(std::nullopt, spoken);
        ASSERT_TRUE(speech.wait_until_playing());
        // The player's exit marks the end of the speech and its closing silence; stopping the
        // meeting earlier could cut off the last words.
        ASSERT_EQ(speech.process().wait(test::kQuitWait), 0) << speech.process().output();
    }
    ASSERT_TRUE(stop_meeting(id)) << app_->output();

    const json transcribing = invoke(3, "transcribe_meeting", {{"id", id}});
    ASSERT_EQ(transcribing["status"], "ok") << transcribing.dump();
    ASSERT_TRUE(meeting_reached(id, "ready", 120s)) << app_->output();
    const auto dir = meeting_dir(id);
    const auto saved = meeting_capture::read_meeting_session(dir);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(saved->transcript_ready);
    const auto segments =
        meeting_capture::parse_meeting_segments(test::read_file(dir / "transcript.json"));
    ASSERT_TRUE(segments) << segments.error();
    ASSERT_FALSE(segments->empty());
    std::string heard;
    for (const auto& segment : *segments) {
        // Joined with single spaces, so the text comparison holds however the recogniser splits
        // the sentence into segments.
        heard += (heard.empty() ? "" : " ") + segment.text;
        EXPECT_EQ(segment.speaker, "System audio");
        EXPECT_LE(segment.start_ms, segment.end_ms);
        // Times count from the start of the recording, so a segment ending past its duration would
        // point at sound that does not exist.
        EXPECT_LE(segment.end_ms, saved->duration_ms) << "within the recording";
    }
    EXPECT_EQ(heard, test::kGoForwardText);
    // The voice starts after half a second of silence.
    EXPECT_GE(segments->front().start_ms, 400u);
}

}  // namespace
}  // namespace wim_dax::app
