// The islands of sound in one block of a meeting track: the ranges found in a window of samples,
// the window a block reads, the island files and the tracks that are refused.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio_toolkit/wav_header.h"
#include "audio_toolkit/wav_reader.h"
#include "meeting_capture/analysis_islands.h"
#include "meeting_tracks.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::meeting_capture {
namespace {

namespace fs = std::filesystem;
using test::Burst;
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Builds silence with single samples set. Every position must be below size, and a later mark at
// the same position wins.
std::vector<std::int16_t> window_of(std::size_t size,
                                    std::vector<std::pair<std::size_t, std::int16_t>> marks) {
    std::vector<std::int16_t> samples(size, 0);
    for (const auto& [at, value] : marks) {
        samples[at] = value;
    }
    return samples;
}

// Ranges are half-open sample indices. A sample counts as sound when its magnitude exceeds 16, and
// each range is widened by 16,000 samples, one second at 16 kHz, on both sides. Sound at 20,000
// alone gives 20,000 - 16,000 = 4,000 up to 20,001 + 16,000 = 36,001. The value -32768 has its own
// row because its magnitude does not fit in 16 bits.
TEST(AnalysisIslands, ActiveRangesOfAWindow) {
    struct Case {
        const char* name;
        std::size_t size;
        std::vector<std::pair<std::size_t, std::int16_t>> marks;
        Ranges expected;
    };
    // Silence splits a range from 240,000 samples, or 15 seconds, upwards. Between 20,000 and
    // 260,000 lie 239,999 silent samples, so they share a range; with the second mark at 260,001
    // there are 240,000 and it splits. The two margins use up 32,000 of them, so split ranges stay
    // at least 208,000 samples apart, as from 116,001 to 324,001 in the last row.
    const std::vector<Case> cases = {
        {"every sample at most 16 is silence", 100'000, {{10, 16}, {500, -16}, {90'000, 16}}, {}},
        {"one sample at 20,000 widens by a second", 100'000, {{20'000, 17}}, {{4'000, 36'001}}},
        {"-17 and the lowest value count as sound",
         100'000,
         {{20'000, -17}, {30'000, -32768}},
         {{4'000, 46'001}}},
        {"239,999 silent samples stay inside one range",
         300'000,
         {{20'000, 100}, {260'000, 100}},
         {{4'000, 276'001}}},
        {"240,000 silent samples split it",
         300'000,
         {{20'000, 100}, {260'001, 100}},
         {{4'000, 36'001}, {244'001, 276'002}}},
        {"the first and last second clamp to the window",
         50'000,
         {{5'000, 300}, {45'000, 300}},
         {{0, 50'000}}},
        {"the margins of two ranges may overlap",
         600'000,
         {{100'000, 300}, {340'001, 300}},
         {{84'000, 116'001}, {324'001, 356'002}}},
    };
    for (const auto& c : cases) {
        const auto samples = window_of(c.size, c.marks);
        EXPECT_EQ(find_active_ranges(samples), c.expected) << c.name;
    }
    EXPECT_TRUE(find_active_ranges({}).empty()) << "an empty window";
}

// Sound at 1,000-1,009 ms: a tone crossing zero, where single samples are silent.
TEST(AnalysisIslands, QuietRunsAndWhereAPassageIsFirstHeard) {
    // Three seconds at 16 samples per millisecond, so index 16,000 is 1,000 ms.
    std::vector<std::int16_t> samples(48'000, 0);
    for (std::size_t i = 16'000; i < 16'160; ++i) {
        // Every eighth sample is zero. Such gaps are far shorter than the 160 samples a quiet run
        // needs, so the tone stays one stretch of sound.
        samples[i] = i % 8 == 4 ? 0 : 8'000;
    }
    samples[40'000 - 1] = 17;  // a lone sample ends the run at 2,500 ms
    const Ranges runs = find_quiet_runs(samples);
    // Runs are half-open: the lone sample at 39,999 belongs to neither neighbour, and the next run
    // starts right after it.
    EXPECT_EQ(runs, (Ranges{{0, 16'000}, {16'160, 39'999}, {40'000, 48'000}}));
    // 159 samples are one short of 10 ms, so even complete silence gives no run here.
    EXPECT_EQ(find_quiet_runs(std::vector<std::int16_t>(159, 0)), Ranges{}) << "under 10 ms";

    // The file is left empty because first_sound_ms needs only the times and the quiet runs.
    const AnalysisIsland island{
        .offset_ms = 0, .duration_ms = 3'000, .file = {{}, {}}, .quiet_runs = runs};
    // A start inside a quiet run moves to the end of that run, but not past the passage's end; any
    // other start is returned unchanged. From 1,200 ms the run ends at sample 39,999, and 39,999 /
    // 16 rounds down to 2,499 ms. With the passage ending at 1,500 the answer is 1,500.
    const struct {
        const char* name;
        std::uint64_t start_ms;
        std::uint64_t end_ms;
        std::uint64_t heard_ms;
    } cases[] = {
        {"in the margin before the sound", 0, 2'000, 1'000},
        {"in the sound", 1'005, 2'000, 1'005},
        {"in a pause, at the sound after it", 1'200, 2'800, 2'499},
        {"never past the passage's end", 1'200, 1'500, 1'500},
        {"an end before the start changes nothing", 1'200, 100, 1'200},
        {"beyond the island", 5'000, 6'000, 5'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_sound_ms(island, c.start_ms, c.end_ms), c.heard_ms) << c.name;
    }
}

// The members initialise each other in declaration order: dir_ needs home_ and track_ needs dir_,
// so they must not be reordered. The constructor creates the folder because the tracks and the
// island files both go into it.
class AnalysisIslandsTrack : public testing::Test {
protected:
    AnalysisIslandsTrack() { fs::create_directories(dir_); }

    // Looks at the disk instead of the returned islands, so it also finds files that were left
    // behind. The prefix keeps the tracks in the same folder out of the count.
    std::vector<fs::path> island_files() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().starts_with("meeting-analysis-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    wim_dax::test::TempHome home_;
    fs::path dir_ = home_.root() / "meeting";
    fs::path track_ = dir_ / "system.wav";
};

// A block covers 300,000 ms, or 4,800,000 samples, and its window reaches one second further on
// both sides where the track allows. Offsets count from the start of the track, and sample counts
// are turned into milliseconds rounding down: 32,001 samples last 2,000 ms.
TEST_F(AnalysisIslandsTrack, WindowsOffsetsAndDurationsOfBlocks) {
    struct Case {
        const char* name;
        std::uint64_t frames;
        std::vector<Burst> bursts;
        std::uint64_t block_ms;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> islands;  // offset, duration in ms
    };
    // In the row that reaches into block 1, the window ends at 4,816,000. The burst at 4,810,000
    // widens to start at 4,794,000, which is 299,625 ms, and is cut at the window's end at 301,000
    // ms, leaving 1,375. The burst at 4,820,000 lies outside. A block that starts beyond the
    // track's last frame is no error but gives an empty list.
    const std::vector<Case> cases = {
        {"a silent window has no islands", 100'000, {}, 0, {}},
        {"samples of 16 are silence",
         100'000,
         {{.start = 20'000, .length = 500, .level = test::level_of(16)}},
         0,
         {}},
        {"block 0 starts its window at 0",
         100'000,
         {{.start = 20'000, .level = test::level_of(17)}},
         0,
         {{250, 2'000}}},
        {"a block at the end of the track is empty", 100'000, {{.start = 10}}, 300'000, {}},
        {"a block past the end is empty", 100'000, {{.start = 10}}, 900'000, {}},
        // The window of block 300,000 ms starts at 4,784,000; sound at 4,816,000 widens to
        // window index 16,000.
        {"the island at window index 16,000 of block 1 starts at 300,000 ms",
         4'900'000,
         {{.start = 4'816'000, .length = 16'000, .tone = true}},
         300'000,
         {{300'000, 3'000}}},
        {"block 0 reaches one second into block 1",
         4'900'000,
         {{.start = 4'810'000}, {.start = 4'820'000}},
         0,
         {{299'625, 1'375}}},
        {"the last block ends at the track's last frame",
         4'850'000,
         {{.start = 4'840'000}},
         300'000,
         {{301'500, 4'850'000 / 16 - 301'500}}},
        {"bursts 15 seconds apart make two islands",
         600'000,
         {{.start = 100'000, .length = 8'000, .tone = true},
          {.start = 348'000, .length = 8'000, .tone = true}},
         0,
         {{5'250, 2'500}, {20'750, 2'500}}},
    };
    for (const auto& c : cases) {
        fs::remove(track_);
        test::write_track(track_, c.frames, c.bursts);
        auto islands = export_analysis_islands(track_, c.block_ms);
        ASSERT_TRUE(islands) << c.name << ": " << islands.error();
        std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
        for (const auto& island : *islands) {
            got.emplace_back(island.offset_ms, island.duration_ms);
        }
        EXPECT_EQ(got, c.islands) << c.name;
        EXPECT_EQ(island_files().size(), c.islands.size()) << c.name;
        // Each island owns its file, so dropping the islands has to delete the files. This also
        // leaves the folder clean for the next row's count.
        islands->clear();
        EXPECT_TRUE(island_files().empty()) << c.name << ": dropped islands leave no file";
    }
}

TEST_F(AnalysisIslandsTrack, IslandFilesArePrivateWavFilesOfTheWindowsSamples) {
    // Block 1 is read after a seek; its island must hold the samples at the track's positions.
    const std::vector<Burst> bursts = {{.start = 4'790'000, .length = 4'000, .tone = true},
                                       {.start = 4'795'000, .level = test::level_of(-1200)}};
    test::write_track(track_, 4'900'000, bursts);
    auto islands = export_analysis_islands(track_, 300'000);
    ASSERT_TRUE(islands) << islands.error();
    // Only 1,000 silent samples separate the tone from the single sample, far fewer than a split
    // needs, so both land in one island.
    ASSERT_EQ(islands->size(), 1u);
    const auto& island = islands->front();
    // The tone minus its margin would start at 4,774,000, but the window begins at 4,784,000 and
    // cuts it there: 4,784,000 / 16 = 299,000 ms.
    EXPECT_EQ(island.offset_ms, 299'000u) << "the window's start";
    const auto path = island.file.path();
    EXPECT_EQ(path.parent_path(), dir_);
    const std::string name = path.filename().string();
    ASSERT_EQ(name.size(), std::string("meeting-analysis-XXXXXX.wav").size()) << name;
    EXPECT_TRUE(name.starts_with("meeting-analysis-") && name.ends_with(".wav")) << name;
    // The prefix is 17 characters long; the six after it replace the X's and differ from file to
    // file.
    for (const char c : name.substr(17, 6)) {
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
    }
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // Only the owner may read or write the file, since it holds recorded speech.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    auto reader = audio_toolkit::WavReader::open_file(path);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader->spec().channels, 1);
    EXPECT_EQ(reader->spec().sample_rate, 16'000u);
    EXPECT_EQ(reader->spec().bits_per_sample, 16);
    const auto island_samples = test::track_samples(path);
    // The window starts at 4,784,000: the tone's first sample is at index 6,000, the island at 0.
    ASSERT_EQ(island_samples.size(), 4'795'001u + 16'000 - 4'784'000);
    // A 44-byte header and two bytes per sample: 27,001 samples make 54,046 bytes, so nothing
    // follows the audio data.
    EXPECT_EQ(fs::file_size(path), 44u + 2 * island_samples.size());
    const auto track = test::track_samples(track_);
    const std::vector<std::int16_t> expected(track.begin() + 4'784'000,
                                             track.begin() + 4'784'000 + island_samples.size());
    EXPECT_EQ(island_samples, expected);
    // The single sample sits at 4,795,000 - 4,784,000 = 11,000. A seek that is off by even one
    // frame would move it.
    EXPECT_EQ(island_samples[11'000], -1200);

    // After this the reference named island dangles; path is a separate copy and can still be
    // used.
    islands->clear();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(AnalysisIslandsTrack, TracksThatAreRefused) {
    // Writes a 44-byte PCM header followed by 64 bytes of data. Byte rate and block size are
    // derived from the arguments, so each refused row is consistent in itself and fails for its
    // format alone. For 16 kHz mono at 16 bits they are 32,000 and 2.
    const auto header = [](std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
        std::string bytes = "RIFF";
        audio_toolkit::append_le32(bytes, 36 + 64);
        bytes += "WAVEfmt ";
        audio_toolkit::append_le32(bytes, 16);
        audio_toolkit::append_le16(bytes, 1);
        audio_toolkit::append_le16(bytes, channels);
        audio_toolkit::append_le32(bytes, rate);
        audio_toolkit::append_le32(bytes, rate * channels * bits / 8);
        audio_toolkit::append_le16(bytes, static_cast<std::uint16_t>(channels * bits / 8));
        audio_toolkit::append_le16(bytes, bits);
        bytes += "data";
        audio_toolkit::append_le32(bytes, 64);
        return bytes + std::string(64, '\x40');
    };
    const std::string kFormat = "Meeting track must be 16 kHz mono PCM.";
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"8-bit samples", header(1, 16'000, 8), kFormat},
        {"two channels", header(2, 16'000, 16), kFormat},
        {"48 kHz", header(1, 48'000, 16), kFormat},
        {"no WAV file", "not audio at all", "Ill-formed WAVE file: no RIFF tag found"},
    };
    for (const auto& c : cases) {
        wim_dax::test::write_file(track_, c.bytes);
        EXPECT_EQ(export_analysis_islands(track_, 0).error(), c.expected) << c.name;
    }

    // The link's target is a good track, so the refusal below is about the link itself. The file
    // is used again at the end for the relative path.
    const auto valid = dir_ / "valid.wav";
    test::write_track(valid, 32'000, {{.start = 100}});
    fs::remove(track_);
    fs::create_symlink(valid, track_);
    EXPECT_EQ(export_analysis_islands(track_, 0).error(), "Invalid meeting track.")
        << "a link to a valid track";
    // Removes the link and leaves its target in place.
    fs::remove(track_);
    fs::create_directory(track_);
    EXPECT_EQ(export_analysis_islands(track_, 0).error(), "Invalid meeting track.")
        << "a directory";
    fs::remove(track_);

    // Eight hours and a header still pass the size test; one byte more does not.
    wim_dax::test::write_file(track_, header(1, 16'000, 16));
    // Growing the file this way fills it with zeros without writing them one by one. The header
    // still declares 64 data bytes, so the limit is judged by the size of the file and not by what
    // the header says.
    fs::resize_file(track_, kMaxTrackFileBytes);
    // The result is a temporary, so any island files it owns are gone by the end of this statement
    // and do not disturb the count further down.
    EXPECT_TRUE(export_analysis_islands(track_, 0)) << "at the limit";
    fs::resize_file(track_, kMaxTrackFileBytes + 1);
    EXPECT_EQ(export_analysis_islands(track_, 0).error(), "Invalid meeting track.");
    fs::remove(track_);

    EXPECT_EQ(export_analysis_islands(track_, 0).error(), "No such file or directory");
    EXPECT_TRUE(island_files().empty());

    // A bare file name has no parent folder, and that folder is where the island files go. The
    // working directory is changed so that the name does lead to a valid track and only the
    // missing folder can be the reason. The directory belongs to the whole process, so it is put
    // back before the temporary home goes away.
    const auto previous = fs::current_path();
    fs::current_path(dir_);
    EXPECT_EQ(export_analysis_islands("valid.wav", 0).error(), "Missing track directory");
    fs::current_path(previous);
}

TEST_F(AnalysisIslandsTrack, AFailedIslandTakesTheEarlierIslandsFilesWithIt) {
    // The first island is small, the second larger than the file size limit allows.
    test::write_track(track_, 1'000'000,
                      {{.start = 20'000}, {.start = 400'000, .length = 300'000, .tone = true}});
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the export can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // The first island has 32,001 samples, about 64 KB, and fits. The second has about 332,000
    // samples, some 664 KB, and fails partway. The track itself takes 2 MB, so it has to be
    // written before the limit is set. Only the soft limit is lowered, because a process may raise
    // that again.
    limited.rlim_cur = 200'000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The limit and the signal are restored before the result is checked, since a failed assertion
    // returns at once and would leave both in force for later tests.
    auto islands = export_analysis_islands(track_, 0);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_FALSE(islands);
    EXPECT_EQ(islands.error(), "File too large");
    // The first island was already complete, so an empty folder shows that the failure removed its
    // file as well as the partial second one.
    EXPECT_TRUE(island_files().empty());
}

}  // namespace
}  // namespace wim_dax::meeting_capture
