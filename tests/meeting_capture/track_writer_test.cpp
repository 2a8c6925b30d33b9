/*
 * Checks how buffers of float samples become a 16 kHz mono 16-bit WAV track whose frame positions
 * follow the buffers' timestamps. A writer pairs an open file with running stats; appending and
 * padding write samples and advance the stats, and a separate header sync stores the frame count,
 * so samples are read back after a sync. File and stats are checked together, since a refused or
 * failed call has to leave the stats as they were.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "audio_toolkit/wav_header.h"
#include "audio_toolkit/wav_reader.h"
#include "meeting_capture/track_writer.h"
#include "meeting_tracks.h"
#include "support/file_bytes.h"
#include "support/meeting_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::meeting_capture {
namespace {

namespace fs = std::filesystem;

struct Buffer {
    std::size_t frames;
    std::int64_t timestamp_us;
};

class TrackWriterTest : public testing::Test {
protected:
    // Removes the previous track first because open_track_writer refuses a path that exists, and
    // the table-driven test opens the same path once per case.
    TrackWriter open() {
        fs::remove(path_);
        auto writer = open_track_writer(path_);
        EXPECT_TRUE(writer) << writer.error();
        return std::move(*writer);
    }

    // Declared before path_ because members are initialized in declaration order and path_ is
    // built from home_.root().
    test::TempHome home_;
    fs::path path_ = home_.root() / "system.partial.wav";
};

// A timestamp in µs maps to frame µs × 16000 / 1'000'000, so 500'000 is frame 8000 and needs 8000
// silent frames before it. A second buffer at 50'000 starts at frame 800 of a track already 1600
// long: its first 800 frames count as overlap, the other 800 are written, and the track ends at
// 2400. received_frames leaves out the overlapped part.
TEST_F(TrackWriterTest, BuffersArePlacedByTheirTimestamps) {
    const struct {
        const char* name;
        std::vector<Buffer> buffers;
        TrackStats expected;
    } cases[] = {
        {"a late first buffer is preceded by silence",
         {{100, 500'000}},
         {.frames = 8100,
          .received_frames = 100,
          .inserted_silence_frames = 8000,
          .first_timestamp_us = 500'000}},
        {"an early first buffer starts at frame 0",
         {{100, -400'000}},
         {.frames = 100, .received_frames = 100, .first_timestamp_us = -400'000}},
        {"an overlapping second buffer loses its first half",
         {{1600, 0}, {1600, 50'000}},
         {.frames = 2400, .received_frames = 2400, .overlap_frames = 800, .first_timestamp_us = 0}},
        {"a buffer inside written audio is all overlap",
         {{1600, 0}, {400, 25'000}},
         {.frames = 1600, .received_frames = 1600, .overlap_frames = 400, .first_timestamp_us = 0}},
        {"the clock may start up to a second early",
         {{10, -1'000'000}},
         {.frames = 10, .received_frames = 10, .first_timestamp_us = -1'000'000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackWriter writer = open();
        for (const auto& buffer : c.buffers) {
            const std::vector<float> samples(buffer.frames, 0.25F);
            // Rate and channel count describe the source and are only recorded: 100 samples marked
            // 48000 Hz stereo still make 100 track frames.
            ASSERT_TRUE(append_track_samples(writer, samples, buffer.timestamp_us, 48000, 2));
        }
        TrackStats expected = c.expected;
        expected.source_sample_rates = {48000};
        expected.source_channel_counts = {2};
        expected.peak = 0.25F;
        EXPECT_EQ(writer.stats, expected);
        EXPECT_EQ(fs::file_size(path_), 44 + 2 * expected.frames);
        ASSERT_TRUE(sync_track_header(writer.stats.frames, writer.file.get()));
        const auto stored = test::track_samples(path_);
        ASSERT_EQ(stored.size(), expected.frames);
        EXPECT_EQ(stored.back(), 8192) << "0.25 × 32767 rounded";
        EXPECT_EQ(stored.front(), expected.inserted_silence_frames ? 0 : 8192);
    }
}

TEST_F(TrackWriterTest, SamplesAreClampedAndRoundedAwayFromZero) {
    TrackWriter writer = open();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> samples = {1.5F, -2.0F, std::nanf(""), inf, 0.5F, -0.5F, 0.0F};
    ASSERT_TRUE(append_track_samples(writer, samples, 0, 16000, 1));
    ASSERT_TRUE(sync_track_header(writer.stats.frames, writer.file.get()));
    EXPECT_EQ(test::track_samples(path_),
              (std::vector<std::int16_t>{32767, -32767, 0, 0, 16384, -16384, 0}));
    EXPECT_EQ(writer.stats.peak, 1.0F);
}

// Rates and channel counts are deduplicated separately, not as pairs: {48000, 1} adds nothing
// because both values were already seen. The 1000 µs steps are 16 frames, so no one-sample buffer
// overlaps the one before.
TEST_F(TrackWriterTest, SourceFormatsAreListedOnceInOrderOfAppearance) {
    TrackWriter writer = open();
    const std::vector<float> one(1, 0.0F);
    const std::pair<std::uint32_t, std::uint32_t> formats[] = {
        {48000, 2}, {44100, 1}, {48000, 1}, {16000, 2}};
    std::int64_t at = 0;
    for (const auto& [rate, channels] : formats) {
        ASSERT_TRUE(append_track_samples(writer, one, at, rate, channels));
        at += 1000;
    }
    EXPECT_EQ(writer.stats.source_sample_rates, (std::vector<std::int32_t>{48000, 44100, 16000}));
    EXPECT_EQ(writer.stats.source_channel_counts, (std::vector<std::int32_t>{2, 1}));
}

TEST_F(TrackWriterTest, RefusedBuffersChangeNothing) {
    TrackWriter writer = open();
    // The track already holds almost eight hours; the file stays sparse.
    writer.stats.frames = kMaxTrackFrames - 32;
    // The offset has to follow the altered frame count, or later samples would land right after
    // the header. Seeking alone does not grow the file, so its size stays 44 until something is
    // written.
    ASSERT_GE(
        ::lseek(writer.file.get(), 44 + 2 * static_cast<off_t>(writer.stats.frames), SEEK_SET), 0);
    // A frame lasts 62.5 µs, so this is 2000 µs before the limit and exactly at the track's end,
    // leaving no gap or overlap. From here 33 frames pass the limit by one and 32 just reach it.
    const std::int64_t at = static_cast<std::int64_t>(writer.stats.frames) * 1'000'000 / 16000;
    const TrackStats before = writer.stats;

    EXPECT_EQ(append_track_samples(writer, std::vector<float>(33, 0.1F), at, 16000, 1).error(),
              "Meeting reached the eight-hour recording limit.");
    EXPECT_EQ(
        append_track_samples(writer, std::vector<float>(1, 0.1F), -1'000'001, 16000, 1).error(),
        "Audio clock is incompatible with the meeting clock.");
    EXPECT_EQ(pad_track_to(writer, kMaxTrackFrames + 1).error(),
              "Meeting reached the eight-hour recording limit.");
    EXPECT_EQ(writer.stats, before);
    EXPECT_EQ(fs::file_size(path_), 44u) << "nothing written";

    EXPECT_TRUE(append_track_samples(writer, std::vector<float>(32, 0.1F), at, 16000, 1))
        << "a buffer ending exactly at the limit";
    EXPECT_EQ(writer.stats.frames, kMaxTrackFrames);
}

TEST_F(TrackWriterTest, AFailedWriteLeavesTheCountsAsTheyWere) {
    TrackWriter writer = open();
    ASSERT_TRUE(append_track_samples(writer, std::vector<float>(10, 0.1F), 0, 16000, 1));
    // On Linux each write to /dev/full fails with ENOSPC, which gives a full disk on demand.
    writer.file.reset(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(writer.file);
    // 625 µs is frame 10, the current end, so the failing write is the samples themselves and not
    // silence in front of them.
    const auto failed = append_track_samples(writer, std::vector<float>(10, 0.9F), 625, 16000, 1);
    EXPECT_EQ(failed.error(), "No space left on device");
    EXPECT_EQ(writer.stats.frames, 10u);
    EXPECT_EQ(writer.stats.received_frames, 10u);
    EXPECT_EQ(pad_track_to(writer, 20'000).error(), "No space left on device");
    EXPECT_EQ(writer.stats.frames, 10u);
    EXPECT_EQ(writer.stats.inserted_silence_frames, 0u);
}

TEST_F(TrackWriterTest, NewTracksArePrivateValidAndNeverReplaceAFile) {
    TrackWriter writer = open();
    struct stat status {};
    ASSERT_EQ(::stat(path_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(test::read_file(path_), audio_toolkit::pcm16_mono_wav_header(16000, 0));
    EXPECT_EQ(fs::file_size(path_), 44u);
    EXPECT_TRUE(test::track_samples(path_).empty());

    // The existing file must survive both the refusal and any cleanup after it, so its bytes are
    // compared as well as the error.
    test::write_file(home_.root() / "taken.wav", "someone else's bytes");
    EXPECT_EQ(open_track_writer(home_.root() / "taken.wav").error(), "File exists");
    EXPECT_EQ(test::read_file(home_.root() / "taken.wav"), "someone else's bytes");
}

TEST_F(TrackWriterTest, FreeSpaceComesFromTheBridge) {
    test::FakeMeetingBridge bridge;
    bridge.space = 5'000'000;
    EXPECT_EQ(available_disk_space(bridge, home_.root()).value(), 5'000'000);
    EXPECT_EQ(bridge.calls().back(), "available_space " + home_.root().string());
    bridge.space = -1;
    EXPECT_EQ(available_disk_space(bridge, home_.root()).error(),
              "Could not check free disk space for meeting recordings.");
    HeadlessMeetingBridge headless;
    EXPECT_GT(available_disk_space(headless, home_.root()).value(), 0);
}

}  // namespace
}  // namespace wim_dax::meeting_capture
