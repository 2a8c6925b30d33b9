// The plain Reader WAV export: units rendered afresh and joined with gaps, its refusals, and the
// move of the finished file onto the destination.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "tts/reader_audio/reader_audio_export.h"
#include "tts/reader_audio/reader_audio_fixture.h"
#include "tts/reader_audio/reader_export_files.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;
using test::ReaderAudioHarness;

// Chunks of 100 samples of one steady value each, so every gap is visible.
class ReaderAudioExport : public testing::Test {
protected:
    // Writes the three chunks at the default 24,000 samples a second. The folder `out` is only
    // named here, never made, so a test that exports to `out_` straight away also relies on the
    // export creating the parent folder.
    ReaderAudioExport() {
        for (const std::int16_t value : {1000, 2000, 3000}) {
            const auto file = harness_.home.root() / fmt_name(value);
            test::write_pcm16_wav(file, std::vector<std::int16_t>(100, value));
            chunks_.push_back(file);
        }
        out_ = harness_.home.root() / "out" / "book.wav";
    }

    static std::string fmt_name(int value) { return "chunk-" + std::to_string(value) + ".wav"; }

    // The empty third member means no playback rate is asked for; a test that needs one calls
    // `export_reader_audio` itself.
    std::expected<ReaderAudioExportResult, std::string> run(
        std::vector<ReaderAudioExportUnit> units, std::string output) {
        return export_reader_audio(harness_.services, {std::move(units), std::move(output), {}});
    }

    ReaderAudioHarness harness_;
    std::vector<fs::path> chunks_;
    fs::path out_;
};

TEST_F(ReaderAudioExport, SilenceLiesBetweenUnitsAndNeverInsideOne) {
    // The first unit comes as three chunks, the second as one.
    harness_.renderer->sources = [&](std::size_t call) {
        // The index counts the renders that reach the renderer. The blank unit is dropped before
        // that, so call 0 is "First part." and call 1 is "Second.".
        return call == 0 ? chunks_ : std::vector<fs::path>{chunks_[0]};
    };
    // The trailing space on the path must be trimmed: the result is expected to name `out_`
    // exactly.
    const auto result =
        run({{"  ", {}}, {"First part.", {}}, {"Second.", {}}}, out_.string() + " ");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->output_path, out_.string());
    EXPECT_EQ(result->unit_count, 2u);
    const auto samples = test::read_pcm16_samples(out_);
    // Three chunks of 100 samples, then 2880 samples of silence (120 ms at 24,000 a second), then
    // one chunk of 100. The 3280 samples come to 136.67 ms, reported as 137.
    ASSERT_EQ(samples.size(), 300u + 2880u + 100u);
    EXPECT_EQ(result->duration_ms, reader_samples_to_ms(samples.size()));
    // Read back as v / 32768 and written as that times 32767, cut toward zero.
    const auto stored = [](int v) { return static_cast<std::int16_t>(v / 32768.0 * 32767.0); };
    for (std::size_t i = 0; i < 300; ++i) {
        // Indexes 0 to 99 give 1000, 100 to 199 give 2000 and 200 to 299 give 3000. Scaled and
        // cut, these are stored as 999, 1999 and 2999, so even one sample of silence at a chunk
        // border would fail here.
        ASSERT_EQ(samples[i], stored((i / 100 + 1) * 1000)) << i;
    }
    for (std::size_t i = 300; i < 3180; ++i) {
        ASSERT_EQ(samples[i], 0) << i;
    }
    // The second unit starts on the very next sample, and no further gap follows it, as the total
    // length above shows.
    EXPECT_EQ(samples[3180], stored(1000));
    const auto renders = harness_.renderer->renders();
    ASSERT_EQ(renders.size(), 2u);
    // The renderer notes the name of the thread it is called on, so this shows where the export
    // does its rendering.
    EXPECT_EQ(renders[0].thread_name, "tts-command-reader-export");
    EXPECT_EQ(renders[0].request.trigger, "reader_audio_export");
    EXPECT_FALSE(renders[0].request.locale);
    // The export owns the files it is handed and must delete them once joined. They are copies, so
    // the fixture's own chunks are untouched.
    for (const auto& chunk : harness_.renderer->handed_out()) {
        EXPECT_FALSE(fs::exists(chunk));
    }
    EXPECT_EQ(test::files_ending(out_.parent_path(), ".tmp.wav").size(), 0u);
}

TEST_F(ReaderAudioExport, MillisecondsRoundHalfAwayFromZero) {
    // At 24 samples to the millisecond, 36 samples are 1.5 ms and give 2, 12 are exactly 0.5 ms
    // and give 1, while 11 are about 0.46 ms and give 0.
    const struct {
        std::uint64_t samples;
        std::uint32_t ms;
    } cases[] = {{24000, 1000}, {36, 2}, {12, 1}, {11, 0}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(reader_samples_to_ms(c.samples), c.ms) << c.samples;
    }
}

TEST_F(ReaderAudioExport, EveryFailureLeavesTheOutputAndNoRenderingBehind) {
    harness_.render_files({chunks_[0], chunks_[1]});
    // The renderer refuses this text before copying any file, so in the last case only the first
    // unit leaves chunks to clean up.
    harness_.renderer->failing_texts = {"Second."};
    fs::create_directories(out_.parent_path());
    // Plain text stands in for an earlier book, so any write to the destination changes what is
    // read back.
    test::write_file(out_, "the book as it was");
    // The second case has two faults at once, and its expected error fixes the order of the
    // checks: length comes before the path. Its 8001 spaces also show that the length is taken
    // before blank text is dropped.
    const struct {
        const char* name;
        std::vector<ReaderAudioExportUnit> units;
        std::string output;
        const char* error;
    } cases[] = {
        {"a blank path", {{"One.", {}}}, "  ", "Choose where to save the Reader audio file."},
        {"the limits before the path",
         {{std::string(8001, ' '), {}}},
         "  ",
         "A reading part is too long to synthesize (8001 characters); the limit is 8000."},
        {"all units blank",
         {{" ", {}}, {"\n", {}}},
         out_.string(),
         "There is no readable text to export."},
        {"an unknown preset",
         {{"One.", {}}, {"Two.", "x"}},
         out_.string(),
         "Unknown Reader voice preset 'x'."},
        {"a render failing on the second unit",
         {{"One.", {}}, {"Second.", {}}},
         out_.string(),
         "render failed for Second."},
    };
    // The cases share one destination and one folder, so each also runs on whatever the case
    // before it left there.
    for (const auto& c : cases) {
        const auto result = run(c.units, c.output);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        EXPECT_EQ(test::read_file(out_), "the book as it was") << c.name;
        EXPECT_TRUE(test::files_ending(out_.parent_path(), ".tmp.wav").empty()) << c.name;
    }
    for (const auto& chunk : harness_.renderer->handed_out()) {
        EXPECT_FALSE(fs::exists(chunk)) << chunk;
    }
    // 1e39 is above the largest float, about 3.4e38, and becomes infinity with IEEE floats. The
    // rate is refused although the unit and the path are good.
    const auto rate = export_reader_audio(
        harness_.services, {{{"One.", {}}}, out_.string(), static_cast<float>(1e39)});
    EXPECT_EQ(rate.error(), "Reader playback speed must be a finite number.");
}

TEST_F(ReaderAudioExport, ABareFileNameIsWrittenInTheCurrentFolderWithoutMakingOne) {
    harness_.render_files({chunks_[0]});
    const auto folder = harness_.home.root() / "here";
    fs::create_directories(folder);
    const auto previous = fs::current_path();
    // The current folder belongs to the whole process. It is put back before the first assertion,
    // because a failing ASSERT returns at once and would leave later tests in this folder.
    fs::current_path(folder);
    const auto result = run({{"One.", {}}}, "bare.wav");
    fs::current_path(previous);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->output_path, "bare.wav");
    EXPECT_TRUE(fs::is_regular_file(folder / "bare.wav"));
    // One entry means that neither a temporary file nor an extra folder stayed beside the finished
    // file.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(ReaderAudioExport, TheMoveReplacesTheDestinationWithoutAMomentWithoutIt) {
    const auto destination = harness_.home.root() / "book.wav";
    test::write_file(destination, "old book");
    // With no source file both the rename and the copy that follows it fail, and the error reports
    // the two in that order. The old book must survive both attempts.
    const auto missing = harness_.home.root() / "gone.tmp.wav";
    const auto failed = move_export_into_place(missing, destination);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "Failed to move completed audiobook into place: No such file or directory (os error "
              "2); copy fallback failed: No such file or directory (os error 2)");
    EXPECT_EQ(test::read_file(destination), "old book");

    // The temporary file is a sibling of the destination, which keeps the final move a rename
    // within one folder.
    const auto temporary = reader_export_temp_wav_path(destination);
    EXPECT_EQ(temporary.parent_path(), destination.parent_path());
    EXPECT_TRUE(temporary.filename().string().starts_with("book.wimdax-"));
    EXPECT_TRUE(temporary.filename().string().ends_with(".tmp.wav"));
    // `std::filesystem` treats ".wav" as a stem with no extension, so the whole name is kept.
    // "dir/" has an empty file name and gets the fallback stem instead.
    EXPECT_TRUE(reader_export_temp_wav_path(".wav").string().starts_with(".wav.wimdax-"));
    EXPECT_TRUE(reader_export_temp_wav_path("dir/").filename().string().starts_with(
        "reader-export.wimdax-"));
    test::write_file(temporary, "new book");
    std::atomic<bool> watching{true};
    std::atomic<int> absent{0};
    // Looks the destination up again and again while the move runs. Deleting the old book before
    // moving the new one in would open a gap that this loop can count.
    std::thread watcher([&] {
        while (watching) {
            struct stat info {};
            if (::stat(destination.c_str(), &info) != 0) {
                ++absent;
            }
        }
    });
    const auto moved = move_export_into_place(temporary, destination);
    // The watcher is stopped and joined before any assertion: returning early with a joinable
    // thread would end the whole process in `std::terminate`.
    watching = false;
    watcher.join();
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(test::read_file(destination), "new book");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(absent.load(), 0);
    // The finished book has mode 0644, readable by everyone and writable by its owner.
    EXPECT_EQ(fs::status(destination).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

TEST_F(ReaderAudioExport, AcrossFileSystemsTheMoveGoesThroughASiblingOfTheDestination) {
    const fs::path shm = "/dev/shm";
    struct stat there {};
    struct stat here {};
    // A rename fails between two devices, so differing device numbers are what force the copy
    // path. On a single file system the test would only repeat the plain rename, and it is
    // skipped.
    if (::stat(shm.c_str(), &there) != 0 || ::stat(harness_.home.root().c_str(), &here) != 0 ||
        there.st_dev == here.st_dev) {
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    }
    // `/dev/shm` is shared by all processes, so the process id keeps test runs going on at the
    // same time from using one name.
    const auto temporary = shm / ("reader-export-test-" + std::to_string(::getpid()) + ".tmp.wav");
    test::write_file(temporary, "new book");
    const auto destination = harness_.home.root() / "book.wav";
    test::write_file(destination, "old book");
    const auto moved = move_export_into_place(temporary, destination);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(test::read_file(destination), "new book");
    EXPECT_FALSE(fs::exists(temporary));
    // The copy first lands in a temporary file beside the destination and is then renamed over it,
    // so no such file may remain there.
    EXPECT_TRUE(test::files_ending(harness_.home.root(), ".tmp.wav").empty());
}

}  // namespace
}  // namespace wim_dax::tts::reader_audio
