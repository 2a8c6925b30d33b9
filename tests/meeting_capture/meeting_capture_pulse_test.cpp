// A meeting recorded through the sound server's real capture: a private PulseAudio daemon with
// paplay playing a tone into its sink, which its "mic" source hears too.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <thread>

#include <gtest/gtest.h>

#include "audio_toolkit/recording/monotonic_clock.h"
#include "meeting_capture/meeting_dirs.h"
#include "meeting_capture/meeting_recording.h"
#include "meeting_capture/meeting_session_store.h"
#include "meeting_capture/native_meeting_bridge.h"
#include "platform/random/random.h"
#include "support/event_recorder.h"
#include "support/meeting_fixture.h"
#include "support/pulse_daemon.h"
#include "support/pulse_tone.h"
#include "support/recorded_tone_meeting.h"
#include "support/temp_home.h"
#include "support/tone_power.h"
#include "support/wav_peak.h"

namespace wim_dax::meeting_capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool appears(const fs::path& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class MeetingCapturePulse : public testing::Test {
protected:
    void SetUp() override {
        if (!daemon_.ready()) {
            GTEST_SKIP() << "PulseAudio is not available: " << daemon_.failure();
        }
        ASSERT_TRUE(tone_.wait_until_playing());
    }

    wim_dax::test::TempHome home_;
    wim_dax::test::PulseDaemon daemon_{home_};
    wim_dax::test::PlayingTone tone_;
    std::shared_ptr<wim_dax::test::EventRecorder> events_ =
        std::make_shared<wim_dax::test::EventRecorder>();

    // A meeting of all system audio, with the "mic" source when asked, stopped after about
    // three seconds; its folder, or empty when it never started.
    fs::path record_three_seconds(bool include_microphone) {
        const auto id = random::uuid_v4();
        const auto dir = meetings_root_dir().value() / id;
        auto session = wim_dax::test::sample_meeting_session(id, "starting");
        session.system_process_id = 0;
        session.microphone_id = "mic";
        session.include_microphone = include_microphone;
        fs::create_directory(dir);
        EXPECT_TRUE(write_meeting_session(dir, session));

        auto meeting = std::make_shared<ActiveMeeting>();
        const MeetingRecordingServices services{
            .bridge = std::make_shared<NativeMeetingBridge>(),
            .events = events_,
            .clock = audio_toolkit::recording::steady_monotonic_clock()};
        std::thread worker([&] { run_meeting_worker(services, dir, session, meeting); });

        // The partial tracks are made just before the native start.
        const bool started = appears(dir / "system.partial.wav", 10s);
        if (started) {
            std::this_thread::sleep_for(3s);
        }
        meeting->stop_requested = true;  // what stop_meeting does
        worker.join();
        EXPECT_TRUE(meeting->finished.load());
        return started ? dir : fs::path();
    }
};

TEST_F(MeetingCapturePulse, RecordsThreeSecondsOfTheWholeSystemAndTheMicrophone) {
    const auto dir = record_three_seconds(true);
    ASSERT_FALSE(dir.empty());

    const auto saved = read_meeting_session(dir);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->state, "recorded");
    EXPECT_EQ(saved->error, std::nullopt);
    EXPECT_EQ(saved->dropped_buffers, 0u);
    EXPECT_EQ(saved->system.source_sample_rates, std::vector<std::int32_t>{48000});
    wim_dax::test::expect_three_seconds_of_tone(dir);

    std::vector<std::string> states;
    for (const auto& update : events_->payloads(kMeetingUpdatedEvent)) {
        states.push_back(update["state"]);
    }
    ASSERT_FALSE(states.empty());
    EXPECT_NE(std::ranges::find(states, "recording"), states.end())
        << testing::PrintToString(states);
    EXPECT_EQ(states.back(), "recorded");
}

// The program's own speech stands as a 1 kHz tone whose stream claims this process.
TEST_F(MeetingCapturePulse, MeetingSystemTrackLeavesOurOwnSpeechOut) {
    wim_dax::test::PlayingTone ours(::getpid(), wim_dax::test::tone_file(1000));
    ASSERT_TRUE(ours.wait_until_playing(2));
    const auto dir = record_three_seconds(false);
    ASSERT_FALSE(dir.empty());

    const auto system = wim_dax::test::wav_samples(dir / "system.wav");
    ASSERT_GE(system.size(), 32'000u);
    // The track's start is silent for a while; its end holds the sound.
    const auto second = std::span(system).last(16'000);
    EXPECT_GT(wim_dax::test::goertzel(second, 440.0), 1e6) << "the other program";
    EXPECT_LT(wim_dax::test::goertzel(second, 1000.0), 1e3) << "our own sound";
}

}  // namespace
}  // namespace wim_dax::meeting_capture
