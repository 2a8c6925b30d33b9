// The meeting capture bridge on a private PulseAudio daemon, with paplay playing a 440 Hz tone
// into its sink "test".

#include <signal.h>
#include <unistd.h>

#include "capture_test_kit.h"

namespace wim_dax::platform::native_bridge {
namespace {

using namespace test_kit;

// Expected both when the playing program dies and when only the process named by the stream does.
constexpr std::string_view kClosedWhileRecording =
    "The selected source application closed. Captured audio was preserved.";

class MeetingCaptureBridgePulse : public PulseToneTest {
protected:
    // Stops, waits for a final state and only then releases, all while recorder_ is still alive to
    // take callbacks. A test that releases the capture itself must clear handle_ first.
    void TearDown() override {
        if (handle_) {
            meeting_capture_stop_apple(handle_);
            final_status(handle_);
            meeting_capture_release_apple(handle_);
        }
    }

    // Keeps the handle for TearDown, so a second start needs the first capture released before it.
    // The microphone's name and the wish to record one are separate: an empty name with the flag
    // set means the default microphone.
    void* start(std::int32_t process_id, const char* microphone = "",
                bool with_microphone = false) {
        handle_ = meeting_capture_start_apple(recorder_.context(), process_id, microphone,
                                              with_microphone ? 1 : 0, Recorder::callback);
        EXPECT_NE(handle_, nullptr);
        return handle_;
    }
    // The default of 16000 frames is one second of audio.
    bool heard(std::int32_t track, std::size_t frames = 16000) {
        return eventually([&] { return recorder_.frames(track) >= frames; });
    }
};

TEST_F(MeetingCaptureBridgePulse, OneApplicationArrivesAsItsTrackAtSixteenKilohertzUntilStopped) {
    void* handle = start(tone_.pid());
    ASSERT_TRUE(reaches(handle, "recording", 3s));
    EXPECT_EQ(read_status(handle).error, std::nullopt);

    // Frames per second of wall time, over four seconds once the stream has settled.
    ASSERT_TRUE(heard(TRACK_SYSTEM_AUDIO, 8000));
    const auto first_time = Clock::now();
    const auto first_frames = recorder_.frames(TRACK_SYSTEM_AUDIO);
    std::this_thread::sleep_for(4s);
    const auto last_frames = recorder_.frames(TRACK_SYSTEM_AUDIO);
    const double seconds = std::chrono::duration<double>(Clock::now() - first_time).count();
    // Allows ten percent either way, since audio comes in blocks and the sleep is not exact.
    EXPECT_NEAR((last_frames - first_frames) / seconds, 16000.0, 1600.0);

    meeting_capture_stop_apple(handle);
    // The stop may already be complete when the status is read, so both states are right here.
    const auto stopping = read_status(handle).state;
    EXPECT_TRUE(stopping == "stopping" || stopping == "stopped") << stopping;
    const auto ended = final_status(handle);
    EXPECT_EQ(ended.state, "stopped");
    EXPECT_EQ(ended.error, std::nullopt);

    const auto calls = recorder_.calls();
    ASSERT_EQ(calls.size(), 1u) << "only the system-audio track";
    const auto& track = calls.at(TRACK_SYSTEM_AUDIO);
    std::int64_t frames_before = 0;
    for (std::size_t i = 0; i < track.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(track[i].frames, 1);
        EXPECT_LE(track[i].frames, 16000);
        EXPECT_EQ(track[i].source_rate, 48000);
        EXPECT_EQ(track[i].source_channels, 2);
        // Timestamps follow from the frames delivered before, not from arrival times. With blocks
        // of 1600 frames the second call is 100000 microseconds after the first and the third
        // 200000. A gap or overlap between blocks would break the equality.
        EXPECT_EQ(track[i].timestamp_us - track[0].timestamp_us, frames_before * 1'000'000 / 16000);
        if (i > 0) {
            ASSERT_GT(track[i].timestamp_us, track[i - 1].timestamp_us);
        }
        frames_before += track[i].frames;
    }
    EXPECT_GE(track[0].timestamp_us, 0);
    EXPECT_NEAR(dominant_frequency(recorder_.samples(TRACK_SYSTEM_AUDIO)), 440.0, 10.0);

    const auto delivered = recorder_.call_count();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(recorder_.call_count(), delivered) << "no callback after \"stopped\"";
}

TEST_F(MeetingCaptureBridgePulse, TheDefaultMicrophoneIsTrackZero) {
    void* handle = start(tone_.pid(), "", true);
    ASSERT_TRUE(reaches(handle, "recording", 3s));
    // A second and a half, so the last second, which is the part analysed, leaves out the start of
    // the stream.
    ASSERT_TRUE(heard(TRACK_MICROPHONE, 24000));
    ASSERT_TRUE(heard(TRACK_SYSTEM_AUDIO, 24000));
    EXPECT_NEAR(dominant_frequency(recorder_.samples(TRACK_MICROPHONE)), 440.0, 10.0);
    const auto microphone = recorder_.calls().at(TRACK_MICROPHONE).front();
    EXPECT_EQ(microphone.source_rate, 48000);
    EXPECT_EQ(microphone.source_channels, 1) << "\"mic\" is mono";
}

TEST_F(MeetingCaptureBridgePulse, ANamedMicrophoneIsRecordedFromThatSource) {
    void* handle = start(tone_.pid(), "spare.monitor", true);
    ASSERT_TRUE(reaches(handle, "recording", 3s));
    // Needed before the silence check below, because an empty track has a peak of 0 too.
    ASSERT_TRUE(heard(TRACK_MICROPHONE, 16000));
    ASSERT_TRUE(heard(TRACK_SYSTEM_AUDIO, 16000));
    EXPECT_EQ(recorder_.calls().at(TRACK_MICROPHONE).front().source_channels, 2);
    EXPECT_LT(peak(recorder_.samples(TRACK_MICROPHONE)), 0.01) << "nothing plays into \"spare\"";
    // Silence on one track and the tone on the other show that the two are not mixed or swapped.
    EXPECT_GT(peak(recorder_.samples(TRACK_SYSTEM_AUDIO)), 0.2);
}

TEST_F(MeetingCaptureBridgePulse, AnUnknownMicrophoneFailsTheStartOnlyWhenItIsWanted) {
    void* handle = start(tone_.pid(), "nope", true);
    const auto failed = final_status(handle);
    EXPECT_EQ(failed.state, "failed");
    EXPECT_EQ(failed.error, "The selected microphone disconnected. Choose a microphone again.");
    // Clears handle_ along with the release, so TearDown does not use it again if the next start
    // fails.
    meeting_capture_release_apple(std::exchange(handle_, nullptr));

    // The same unknown name with the flag off: it is ignored, and the capture records system audio
    // alone.
    void* ignored = start(tone_.pid(), "nope", false);
    ASSERT_TRUE(reaches(ignored, "recording", 3s));
    ASSERT_TRUE(heard(TRACK_SYSTEM_AUDIO));
    EXPECT_EQ(recorder_.calls().count(TRACK_MICROPHONE), 0u);
}

TEST_F(MeetingCaptureBridgePulse, AllSystemAudioHearsTheTone) {
    // Zero and a negative id both ask for the whole system rather than one program.
    for (const std::int32_t process_id : {0, -3}) {
        SCOPED_TRACE(process_id);
        // A new recorder for each round, so frames from the first cannot satisfy the second. The
        // handle is released here and never stored in handle_, which leaves TearDown nothing to
        // do.
        Recorder recorder;
        void* handle =
            meeting_capture_start_apple(recorder.context(), process_id, "", 0, Recorder::callback);
        ASSERT_TRUE(reaches(handle, "recording", 3s));
        ASSERT_TRUE(eventually([&] { return recorder.frames(TRACK_SYSTEM_AUDIO) >= 24000; }));
        EXPECT_NEAR(dominant_frequency(recorder.samples(TRACK_SYSTEM_AUDIO)), 440.0, 10.0);
        meeting_capture_stop_apple(handle);
        EXPECT_EQ(final_status(handle).state, "stopped");
        meeting_capture_release_apple(handle);
    }
}

TEST_F(MeetingCaptureBridgePulse, AProgramThatPlaysNothingCannotBeChosen) {
    // This process is alive but plays nothing, and is reported like one that closed. The start
    // still returns a handle; the failure shows only in its status.
    void* handle = start(static_cast<std::int32_t>(::getpid()));
    const auto failed = final_status(handle);
    EXPECT_EQ(failed.state, "failed");
    EXPECT_EQ(failed.error, "The selected application closed. Choose an audio source again.");
    EXPECT_EQ(recorder_.call_count(), 0u);
}

TEST_F(MeetingCaptureBridgePulse, TheSourceProgramEndingWhileRecordingFailsTheCapture) {
    void* handle = start(tone_.pid());
    ASSERT_TRUE(reaches(handle, "recording", 3s));
    ASSERT_TRUE(heard(TRACK_SYSTEM_AUDIO, 8000));
    tone_.process().send_signal(SIGKILL);

    Status seen;
    // Waits for any state but "recording", since "stopping" may be over before a poll sees it. The
    // error must already be there in the first status after the change.
    ASSERT_TRUE(eventually([&] {
        seen = read_status(handle);
        return seen.state != "recording";
    }));
    EXPECT_TRUE(seen.state == "stopping" || seen.state == "failed") << seen.state;
    EXPECT_EQ(seen.error, kClosedWhileRecording);
    const auto ended = final_status(handle);
    // The capture ends as "failed", not "stopped", because the test never asked it to stop.
    EXPECT_EQ(ended.state, "failed");
    EXPECT_EQ(ended.error, kClosedWhileRecording);
}

// The stream lives on, so only the status call can see that its program went away.
TEST_F(MeetingCaptureBridgePulse, TheStatusSeesTheSourceProgramGoneAndStopsInTheSameAnswer) {
    test::BackgroundProcess claimed({"sleep", "60"});
    ASSERT_TRUE(claimed.started());
    // The tone is played under the id of the sleeping process, so the capture takes that process
    // for the source although another program makes the sound. Killing it leaves the stream
    // playing.
    PlayingTone other(claimed.pid());
    ASSERT_TRUE(eventually([] { return sink_input_count() == 2; }));
    void* handle = start(claimed.pid());
    ASSERT_TRUE(reaches(handle, "recording", 3s));
    ASSERT_TRUE(heard(TRACK_SYSTEM_AUDIO, 8000));

    claimed.send_signal(SIGKILL);
    // The process must be gone before the status is read, as the next line asks only once.
    ASSERT_TRUE(test::wait_until_ended(claimed.pid()));
    // A single read, not a poll: this very answer has to notice the loss, begin the stop and carry
    // the error.
    const auto seen = read_status(handle);
    EXPECT_EQ(seen.state, "stopping");
    EXPECT_EQ(seen.error, kClosedWhileRecording);
    const auto ended = final_status(handle);
    EXPECT_EQ(ended.state, "failed");
    EXPECT_EQ(ended.error, kClosedWhileRecording);
    EXPECT_EQ(sink_input_count(), 2u) << "the played stream is still there";
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
