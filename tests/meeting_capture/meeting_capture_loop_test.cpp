/*
 * Runs the recording worker against a fake bridge and a clock that the tests move by hand, then
 * checks the saved record, the track files and the update events. A test delivers buffers and sets
 * the status answer first, and then moves the clock so that the worker polls and sees them. One
 * test follows a normal meeting from start to end, a table covers the ways a recording can end,
 * and the last two cover a session file that cannot be written and a partial track that already
 * exists.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/meetings/meeting_recovery.h"
#include "audio_toolkit/wav_reader.h"
#include "meeting_capture/native_answers.h"
#include "meeting_loop_fixture.h"
#include "support/file_bytes.h"

namespace wim_dax::meeting_capture::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The leading 1 is the number of lost buffers, so this text fits only a run that drops exactly
// one.
constexpr std::string_view kLostText =
    "1 audio buffers were lost because storage could not keep up. Audio is preserved, but "
    "incomplete.";
constexpr std::string_view kNoSystemText =
    "No system-audio buffers arrived. Check the source application and recording permissions; "
    "microphone audio alone is not a complete meeting.";
constexpr std::string_view kSourceGoneText =
    "The selected source application closed. Captured audio was preserved.";

std::uint32_t frames_of(const fs::path& path) {
    auto reader = audio_toolkit::WavReader::open_file(path);
    EXPECT_TRUE(reader) << path << ": " << reader.error();
    // A file that cannot be opened fails the test but still returns 0, so the caller's own
    // comparison is reported as well.
    return reader ? reader->total_samples() : 0;
}

using MeetingCaptureLoop = MeetingLoopFixture;

TEST_F(MeetingCaptureLoop, ANormalMeetingIsSavedAsTwoEqualTracksAndAMix) {
    bridge->answer_status(R"({"state":"starting","error":null})");
    start();
    poll_at(1s);
    ASSERT_TRUE(events->wait_for(kMeetingUpdatedEvent, 1, 30s));
    EXPECT_EQ(read_meeting_session(dir)->state, "starting");

    bridge->answer_status(kRecordingStatus);
    bridge->deliver(kSystemTrack, 1600, 0);
    bridge->deliver(kMicrophoneTrack, 800, 0);
    poll_at(2s);
    // A second poll after the delivery, so that the record read below already counts both buffers.
    poll_at(3s);
    ASSERT_TRUE(events->wait_for(kMeetingUpdatedEvent, 3, 30s));
    const auto recording = read_meeting_session(dir).value();
    EXPECT_EQ(recording.state, "recording");
    EXPECT_EQ(recording.system.received_frames, 1600u);
    EXPECT_EQ(recording.microphone.received_frames, 800u);
    // The longer track decides: 1600 frames cover 100 ms, which is 16 frames per millisecond,
    // while the microphone's 800 would give only 50 ms.
    EXPECT_EQ(recording.duration_ms, 100u);

    meeting->stop_requested = true;  // what stop_meeting does
    // The native stop must have been called before the status changes to "stopping", as it would
    // in a real stop.
    ASSERT_TRUE(bridge->wait_for("stop", 1));
    bridge->answer_status(R"({"state":"stopping","error":null})");
    poll_at(4s);
    ASSERT_TRUE(events->wait_for(kMeetingUpdatedEvent, 4, 30s));
    EXPECT_EQ(read_meeting_session(dir)->state, "stopping");

    // A buffer that is still queued when the native side reports "stopped".
    at_status = [this] { bridge->deliver(kSystemTrack, 1600, 100'000); };
    const auto saved = end_at(5s);
    EXPECT_EQ(saved.state, "recorded");
    EXPECT_EQ(saved.error, std::nullopt);
    EXPECT_EQ(saved.system.received_frames, 3200u);
    EXPECT_EQ(saved.system.frames, 3200u);
    // Only 800 microphone frames arrived. The file is filled up by 2400 more to match the system
    // track, whose two buffers make 1600 + 1600 = 3200 frames, or 200 ms.
    EXPECT_EQ(saved.microphone.frames, 3200u);
    EXPECT_EQ(saved.duration_ms, 200u);
    EXPECT_EQ(frames_of(dir / "system.wav"), 3200u);
    EXPECT_EQ(frames_of(dir / "microphone.wav"), 3200u);
    EXPECT_EQ(frames_of(dir / "mix.wav"), 3200u);
    for (const auto* partial :
         {"system.partial.wav", "microphone.partial.wav", "mix.partial.wav"}) {
        EXPECT_FALSE(exists(partial)) << partial;
    }
    EXPECT_EQ(tray_refreshes, 1);
    const auto states = events->payloads(kMeetingUpdatedEvent);
    ASSERT_EQ(states.size(), 5u) << "one per poll and the final one";
    EXPECT_EQ(states.back()["state"], "recorded");

    // The context of a finished recording takes no more buffers, and counts none.
    bridge->deliver(kSystemTrack, 1600, 200'000);
    EXPECT_EQ(meeting->dropped_buffers, 0u);
}

struct EndCase {
    // Also becomes the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    bool include_microphone;
    // Runs on the test's thread and must bring the worker to its end; it may join the worker
    // itself.
    std::function<void(MeetingLoopFixture&)> drive;
    std::string state;
    std::optional<std::string> error;  // "*" : any text naming line and column
    // True when the partial tracks have become the final ones, false when they are left as partial
    // files.
    bool final_tracks;
};

void both_tracks(MeetingLoopFixture& f) {
    f.bridge->deliver(kSystemTrack, 1600, 0);
    f.bridge->deliver(kMicrophoneTrack, 1600, 0);
}

void stop_and_end(MeetingLoopFixture& f, std::chrono::milliseconds at) {
    f.meeting->stop_requested = true;
    // Waits until the worker has passed the stop on, so that the end reported next comes after it.
    ASSERT_TRUE(f.bridge->wait_for("stop", 1));
    f.end_at(at);
}

// Index of the first call `name`, or the number of calls.
std::size_t first_call(const std::vector<std::string>& calls, std::string_view name) {
    return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), name) - calls.begin());
}

// The limit must not stop the poll at `quiet`, only the one at `loud`.
void limit_between(MeetingLoopFixture& f, std::chrono::milliseconds quiet,
                   std::chrono::milliseconds loud) {
    // With audio on both tracks, missing system audio cannot be the reason for the end.
    both_tracks(f);
    f.poll_at(1s);
    f.poll_at(quiet);
    f.poll_at(loud);
    ASSERT_TRUE(f.bridge->wait_for("stop", 1));
    const auto calls = f.bridge->calls();
    // Counts the status queries before the first stop: the polls at 1 s, quiet and loud make 3. A
    // limit that already fired at quiet would leave only 2.
    std::size_t statuses = 0;
    for (std::size_t i = 0; i < first_call(calls, "stop"); ++i) {
        statuses += calls[i] == "status" ? 1 : 0;
    }
    EXPECT_EQ(statuses, 3u) << "stopped only after the poll past the limit: "
                            << testing::PrintToString(calls);
    f.end_at(loud + 1s);
}

void status_error_then_time_out(MeetingLoopFixture& f, std::optional<std::string> answer) {
    both_tracks(f);
    f.poll_at(1s);
    f.poll_at(2s);  // both buffers are written by now
    f.bridge->answer_status(std::move(answer));
    f.status_at(3s);
    ASSERT_TRUE(f.bridge->wait_for("stop", 1));
    // The stop came at 3 s, so 19 s is 16 s later and past the 15 s that a stop may take. The rows
    // still expect the status error, so the first error is kept over the one about the unclean
    // stop.
    f.clock->set(19s);
    f.join();
}

const std::vector<EndCase>& end_cases() {
    static const std::vector<EndCase> cases{
        {"SourceApplicationGone", true,
         [](MeetingLoopFixture& f) {
             both_tracks(f);
             f.bridge->answer_status(
                 R"({"state":"failed","error":"The selected source application closed. )"
                 R"(Captured audio was preserved."})");
             // A failed status ends the recording without a stop from the test, so moving the
             // clock is enough and the worker can be joined.
             f.clock->set(1s);
             f.join();
         },
         "interrupted", std::string(kSourceGoneText), true},
        {"NoMicrophone", false,
         [](MeetingLoopFixture& f) {
             f.bridge->deliver(kSystemTrack, 1600, 0, 0.5F);
             stop_and_end(f, 1s);
             EXPECT_FALSE(f.exists("microphone.wav"));
             EXPECT_FALSE(f.exists("microphone.partial.wav"));
             auto system = audio_toolkit::WavReader::open_file(f.dir / "system.wav");
             auto mix = audio_toolkit::WavReader::open_file(f.dir / "mix.wav");
             ASSERT_TRUE(system && mix);
             ASSERT_EQ(mix->total_samples(), system->total_samples());
             // With a single track the mix must keep its level and not be halved; a difference of
             // one step is left for rounding. Both readers advance by one sample per round.
             for (std::uint32_t i = 0; i < mix->total_samples(); ++i) {
                 ASSERT_NEAR(*mix->read_int(), *system->read_int(), 1) << "frame " << i;
             }
         },
         "recorded", std::nullopt, true},
        {"NoSystemAudio", true,
         [](MeetingLoopFixture& f) {
             // Microphone audio alone is saved and mixed, but the meeting still counts as
             // interrupted.
             f.bridge->deliver(kMicrophoneTrack, 1600, 0);
             stop_and_end(f, 1s);
         },
         "interrupted", std::string(kNoSystemText), true},
        {"FullQueue", false,
         [](MeetingLoopFixture& f) {
             // Delivered while the storage thread still waits for the start.
             f.bridge->on_start = [&f] {
                 // Nothing is taken out of the queue during the start, so 256 buffers fit and the
                 // 257th is lost. The stamps follow on without gaps, 160 frames being 10 ms, and
                 // the last one is 2.56 s, which stays below the 5 s at which the clock check
                 // would end the run instead.
                 for (int i = 0; i < 257; ++i) {
                     f.bridge->deliver(kSystemTrack, 160, i * 10'000);
                 }
                 // The lost buffer itself asks for the stop, before the worker has polled once.
                 EXPECT_TRUE(f.meeting->stop_requested.load());
             };
             f.start();
             ASSERT_TRUE(f.bridge->wait_for("stop", 1));
             f.end_at(1s);
             EXPECT_EQ(f.read_final().dropped_buffers, 1u);
         },
         "interrupted", std::string(kLostText), true},
        {"EightHours", true, [](MeetingLoopFixture& f) { limit_between(f, 28'800s, 28'801s); },
         "interrupted", "Eight-hour recording limit reached. Audio was preserved.", true},
        {"NeverLeavesStarting", true,
         [](MeetingLoopFixture& f) {
             f.bridge->answer_status(R"({"state":"starting","error":null})");
             // A poll at exactly 30 s still waits for the capture to begin; the one at 31 s gives
             // up.
             limit_between(f, 30s, 31s);
         },
         "interrupted",
         "System-audio capture did not start within 30 seconds. Check recording permissions.",
         true},
        {"IgnoresStop", true,
         [](MeetingLoopFixture& f) {
             both_tracks(f);
             f.poll_at(1s);
             f.meeting->stop_requested = true;
             ASSERT_TRUE(f.bridge->wait_for("stop", 1));
             f.poll_at(16s);  // exactly 15 s after the stop: it goes on
             // Now 16 s after the stop, so the worker gives up waiting and ends by itself.
             f.clock->set(17s);
             f.join();
         },
         "interrupted", "The native stream did not stop cleanly. Saved audio is recoverable.",
         true},
        {"NoStatus", true,
         [](MeetingLoopFixture& f) { status_error_then_time_out(f, std::nullopt); }, "interrupted",
         std::string(kNoNativeResponse), true},
        {"GarbageStatus", true,
         [](MeetingLoopFixture& f) { status_error_then_time_out(f, R"({"state":)"); },
         "interrupted", "*", true},
        {"ClockAhead", true,
         [](MeetingLoopFixture& f) {
             // At 1 s the late buffer below is 5.000001 s ahead, one microsecond over the limit,
             // and at 0 s it is 6.000001 s ahead.
             both_tracks(f);
             // Ahead by more than 5 s whether it is taken at 0 s or at 1 s.
             f.bridge->deliver(kSystemTrack, 1600, 6'000'001);
             f.end_at(1s);
         },
         "interrupted",
         "Audio clock moved ahead of the recording clock. Recording stopped; captured audio is "
         "preserved.",
         true},
        {"LowDisk", true,
         [](MeetingLoopFixture& f) {
             both_tracks(f);
             f.poll_at(1s);
             // One below 67'108'864, which is 64 MiB. The first poll ran with the fixture's own
             // value, so the audio is in before space gets low.
             f.bridge->space = 67'108'863;
             f.poll_at(2s);
             ASSERT_TRUE(f.bridge->wait_for("stop", 1));
             f.end_at(3s);
         },
         "interrupted", "Recording stopped because disk space is low. Captured audio is preserved.",
         true},
        {"SpaceUnknown", true,
         [](MeetingLoopFixture& f) {
             both_tracks(f);
             f.poll_at(1s);
             // A failed space check is treated as an error of the worker, not as low space: it
             // ends without a native stop and leaves the partial tracks in place.
             f.bridge->space = -1;
             f.clock->set(2s);
             f.join();
             EXPECT_EQ(f.bridge->count("stop"), 0u) << "released without a stop";
             EXPECT_EQ(f.bridge->count("release"), 1u);
         },
         "interrupted", "Could not check free disk space for meeting recordings.", false},
        {"StopBeforeAnyBuffer", false, [](MeetingLoopFixture& f) { stop_and_end(f, 1s); },
         "interrupted", std::string(kNoSystemText), true},
    };
    return cases;
}

class MeetingCaptureLoopEnd : public MeetingLoopFixture,
                              public testing::WithParamInterface<EndCase> {};

TEST_P(MeetingCaptureLoopEnd, EndsAsExpectedAndKeepsTheAudio) {
    const auto& c = GetParam();
    // Must be set before the start, as the worker is launched with this session.
    session.include_microphone = c.include_microphone;
    // FullQueue has to set its on_start hook first and therefore starts the meeting itself.
    if (std::string_view(c.name) != "FullQueue") {
        start();
    }
    c.drive(*this);
    // Many cases have joined already, and joining a second time would throw.
    if (worker.joinable()) {
        worker.join();
    }
    const auto saved = read_final();
    EXPECT_EQ(saved.state, c.state);
    if (c.error == "*") {
        ASSERT_TRUE(saved.error);
        EXPECT_NE(saved.error->find(" at line "), std::string::npos) << *saved.error;
    } else {
        EXPECT_EQ(saved.error, c.error);
    }
    EXPECT_TRUE(meeting->finished.load());
    EXPECT_EQ(exists("system.wav"), c.final_tracks);
    EXPECT_EQ(exists("system.partial.wav"), !c.final_tracks);
    // A stop before any buffer leaves final tracks of 0 frames, and then no mix is made.
    EXPECT_EQ(exists("mix.wav"),
              c.final_tracks && saved.system.frames + saved.microphone.frames > 0);
    EXPECT_EQ(events->payloads(kMeetingUpdatedEvent).back()["state"], c.state);
    EXPECT_EQ(tray_refreshes, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, MeetingCaptureLoopEnd, testing::ValuesIn(end_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeetingCaptureLoop, AFailedSessionWriteLeavesThePartialTracksForRecovery) {
    start();
    both_tracks(*this);
    poll_at(1s);
    poll_at(2s);
    ASSERT_TRUE(events->wait_for(kMeetingUpdatedEvent, 2, 30s));
    // Kept to put back later, as the record the last successful write left on disk.
    const auto last_good = wim_dax::test::read_file(dir / "session.json");
    // A folder with something in it cannot be replaced by the new record.
    fs::remove(dir / "session.json");
    fs::create_directories(dir / "session.json" / "in-the-way");
    // The next write of the record fails and ends the worker, so it is joined without a stop.
    clock->set(3s);
    worker.join();

    const auto updates = events->payloads(kMeetingUpdatedEvent);
    // The end is still announced, although the record could not be saved.
    EXPECT_EQ(updates.back()["state"], "interrupted");
    EXPECT_TRUE(meeting->finished.load());
    EXPECT_EQ(bridge->count("stop"), 0u);
    EXPECT_EQ(frames_of(dir / "system.partial.wav"), 1600u) << "the header of the last sync";
    EXPECT_EQ(frames_of(dir / "microphone.partial.wav"), 1600u);
    EXPECT_FALSE(exists("system.wav"));

    fs::remove_all(dir / "session.json");
    // Recovery needs a readable record, so the obstacle goes and the last good one returns. The
    // partial tracks then become the final ones, with the 1600 frames that were synced.
    wim_dax::test::write_file(dir / "session.json", last_good);
    ASSERT_TRUE(app::recover_meetings());
    EXPECT_EQ(frames_of(dir / "system.wav"), 1600u);
    EXPECT_EQ(frames_of(dir / "microphone.wav"), 1600u);
    EXPECT_EQ(read_meeting_session(dir)->state, "interrupted");
}

TEST_F(MeetingCaptureLoop, APartialFileThatExistsEndsTheRecordingBeforeTheNativeStart) {
    fs::create_directory(dir);
    wim_dax::test::write_file(dir / "system.partial.wav", "kept");
    // Only launched, not started, because the native start that would follow is never reached.
    launch();
    worker.join();
    EXPECT_EQ(read_final().state, "interrupted");
    EXPECT_EQ(bridge->count("start"), 0u);
    // The existing file is neither truncated nor replaced, so audio left by an earlier run would
    // survive.
    EXPECT_EQ(wim_dax::test::read_file(dir / "system.partial.wav"), "kept");
}

}  // namespace
}  // namespace wim_dax::meeting_capture::test
