// A recording written while it is made: the stream's header is finished at the end, a file whose
// writer died is finished by the repair, and the file lives exactly as long as it is needed.
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_toolkit/pcm16_wav_stream.h"
#include "audio_toolkit/unfinished_recording.h"
#include "audio_toolkit/wav_header.h"
#include "audio_toolkit/wav_reader.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::audio_toolkit {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Assembles the value low byte first, whatever the byte order of the host. The cast to unsigned
// char keeps bytes from 0x80 up from sign-extending into the higher bits. The bytes 0A 00 00 00
// give 10. The caller must make sure that four bytes exist from `at` on.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// The samples a WAV file holds, read back by the reader the rest of the program uses.
std::vector<std::int16_t> read_back(const fs::path& path) {
    // A file that does not open records a failure and yields an empty vector, so the test goes on
    // to its own comparison instead of dereferencing an error.
    auto reader = WavReader::open_file(path);
    EXPECT_TRUE(reader) << reader.error();
    if (!reader)
        return {};
    // Sized from the reader's total, so a file that delivers fewer samples than that total fails
    // the count check below.
    std::vector<std::int16_t> samples(reader->total_samples());
    EXPECT_EQ(reader->read_int16(samples), samples.size());
    return samples;
}

// The cast to uint16_t keeps the two's complement bits, so -6 goes out as 0xFFFA.
std::string pcm(std::initializer_list<std::int16_t> samples) {
    std::string bytes;
    for (const auto s : samples)
        append_le16(bytes, static_cast<std::uint16_t>(s));
    return bytes;
}

TEST(Pcm16WavStream, FinalizeWritesBothSizesForWhatWasAppended) {
    test::TempHome home;
    const auto path = home.root() / "stream.wav";
    auto stream = Pcm16WavStream::create(path, 16000, WavCreate::Exclusive);
    ASSERT_TRUE(stream) << stream.error();
    const std::vector<std::int16_t> samples = {1, -2, 300, -32768, 32767};
    ASSERT_TRUE(stream->append(samples));
    ASSERT_TRUE(stream->flush());
    const std::string flushed = test::read_file(path);
    // Five samples of two bytes each make the 10.
    EXPECT_EQ(flushed.size(), kWavHeaderBytes + 10) << "flushed samples are on disk";
    EXPECT_EQ(le32(flushed, 40), 0u) << "the header counts none until the end";
    ASSERT_TRUE(stream->finalize());
    const std::string done = test::read_file(path);
    // The RIFF size at offset 4 counts everything after the first 8 bytes: 36 more header bytes
    // plus 10 bytes of samples. The size at offset 40 counts the samples alone.
    EXPECT_EQ(le32(done, 4), 36u + 10u);
    EXPECT_EQ(le32(done, 40), 10u);
    EXPECT_EQ(read_back(path), samples);
}

TEST(Pcm16WavStream, RepairFinishesATornStreamOrRefusesAFileWithoutItsHeader) {
    const std::string header = pcm16_mono_wav_header(16000, 0);
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::vector<std::int16_t>> samples;  // none: refused, file unchanged
    };
    // The torn cases differ in what the repair has to go by. With 5, -6 and one stray byte, the
    // odd byte is dropped and two samples remain. With the header of an earlier sync, made for a
    // size of 2, the length of the file wins and all four samples are found. The last three cases
    // lack a complete, matching header; the zero-filled one is long enough but has nothing valid
    // in its format fields.
    const Case cases[] = {
        {"header only", header, std::vector<std::int16_t>{}},
        {"header and whole samples", header + pcm({5, -6, 7}), std::vector<std::int16_t>{5, -6, 7}},
        {"header and a half-written last sample", header + pcm({5, -6}) + std::string(1, '\x7f'),
         std::vector<std::int16_t>{5, -6}},
        {"sizes of an earlier sync", pcm16_mono_wav_header(16000, 2) + pcm({5, -6, 7, 8}),
         std::vector<std::int16_t>{5, -6, 7, 8}},
        {"no header", pcm({5, -6, 7}), std::nullopt},
        {"a header cut short", header.substr(0, 30), std::nullopt},
        {"another format's header", "RIFF" + std::string(36, '\0') + "data" + pcm({1, 2}),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const auto path = home.root() / "torn.wav";
        test::write_file(path, c.bytes);
        const auto repaired = repair_torn_pcm16_wav(path);
        if (!c.samples) {
            ASSERT_FALSE(repaired);
            EXPECT_EQ(repaired.error(), "The file has no mono 16-bit PCM WAV header.");
            // Compares the whole file, so a repair that wrote anything before refusing would show
            // here.
            EXPECT_EQ(test::read_file(path), c.bytes);
            continue;
        }
        ASSERT_TRUE(repaired) << repaired.error();
        EXPECT_EQ(repaired->sample_rate, 16000u);
        EXPECT_EQ(repaired->samples, c.samples->size());
        // Checked apart from the returned count, because a stray byte must also be gone from the
        // disk: for 5 and -6 the file ends 4 bytes after the header.
        EXPECT_EQ(fs::file_size(path), kWavHeaderBytes + 2 * c.samples->size());
        EXPECT_EQ(read_back(path), *c.samples);
    }
}

class UnfinishedRecordingTest : public testing::Test {
protected:
    // folder_ is opened while the fixture is constructed, before this creates the directory, so
    // open has to work on a path that does not exist yet.
    void SetUp() override { fs::create_directories(folder_path()); }
    fs::path folder_path() const { return home_.root() / "unfinished"; }

    // Must be declared before folder_, whose initializer calls folder_path() and so reads home_.
    // Being destroyed in reverse order, the folder object also goes before the temporary home.
    test::TempHome home_;
    std::shared_ptr<UnfinishedRecordings> folder_ = UnfinishedRecordings::open(folder_path());
};

TEST_F(UnfinishedRecordingTest, TheFileFollowsTheRecordingAndSurvivesItsWritersDeath) {
    auto made = folder_->create();
    ASSERT_TRUE(made) << made.error();
    auto file = *made;
    const fs::path path = file->path();
    EXPECT_EQ(path.parent_path(), folder_path());
    // Exactly read and write for the owner: a permission bit for the group or for others would
    // fail the comparison.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The recording grows in steps as the capture delivers it; what is on disk keeps up to
    // within a tenth of a second.
    std::vector<float> recording;
    // Thirty steps of 320 samples make 9600. The value alternates per step, so sample 320 is the
    // first one at -0.25.
    for (int step = 0; step < 30; ++step) {
        for (int i = 0; i < 320; ++i)
            recording.push_back(step % 2 == 0 ? 0.5f : -0.25f);
        // Takes the whole recording so far, not just the newest step, so the file object itself
        // must know how much it has already written.
        file->keep_up_with(recording);
    }
    // What a kill now leaves: the repair finds all but the last tenth of a second.
    const fs::path copy = home_.root() / "left-behind.wav";
    // The repair runs on a copy, which leaves the original as its writer knows it, so that finish
    // can still complete it below.
    fs::copy_file(path, copy);
    const auto repaired = repair_torn_pcm16_wav(copy);
    ASSERT_TRUE(repaired) << repaired.error();
    // 1600 samples are a tenth of a second at 16 kHz, so the repair must find between 8000 and
    // 9600 samples.
    EXPECT_GE(repaired->samples, recording.size() - 1600);
    EXPECT_LE(repaired->samples, recording.size());
    const auto left = read_back(copy);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.front(), 16384) << "0.5 as the WAV writer converts it";

    // finish gets the full recording again and must add the tail that keep_up_with had not written
    // yet, as the exact size check shows.
    file->finish(recording);
    const auto finished = read_back(path);
    ASSERT_EQ(finished.size(), recording.size());
    // The first sample of the second step: -0.25 * 32768 = -8192.
    EXPECT_EQ(finished[320], -8192);
}

TEST_F(UnfinishedRecordingTest, ADroppedFileGoesUnlessTheFolderKeepsItAndRemoveAlwaysRemoves) {
    struct Case {
        const char* name;
        bool keep;
        bool removed_first;
        bool stays;
    };
    const Case cases[] = {
        {"dropped (a cancel, an empty result)", false, false, false},
        {"dropped while the application ends", true, false, true},
        {"stored while the application ends", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own folder object, so it starts from one on which keep_all has not
        // been called.
        auto folder = UnfinishedRecordings::open(folder_path());
        auto file = *folder->create();
        const fs::path path = file->path();
        file->keep_up_with(std::vector<float>(4000, 0.1f));
        // A zero timeout just asks for the present state: the folder is unsettled while the
        // recording is held.
        EXPECT_FALSE(folder->wait_until_settled(0ms));
        if (c.keep)
            folder->keep_all();
        if (c.removed_first)
            file->remove();
        // Drops the reference held by the test, which is the moment that decides whether the file
        // stays. The folder must count as settled afterwards even when the file is kept.
        file.reset();
        EXPECT_TRUE(folder->wait_until_settled(0ms));
        EXPECT_EQ(fs::exists(path), c.stays);
        if (c.stays) {
            EXPECT_EQ(read_back(path).size(), 4000u) << "a kept file is finished as it goes";
            // Clears the kept file away so that the next case finds the folder empty.
            fs::remove(path);
        }
    }
}

TEST_F(UnfinishedRecordingTest, TwoRecordingsOfOneSecondGetTwoFilesAndAWaitEndsWithTheLast) {
    auto first = *folder_->create();
    auto second = *folder_->create();
    EXPECT_NE(first->path(), second->path());
    EXPECT_EQ(first->path().parent_path(), second->path().parent_path());
    // Ends the two recordings by different routes: an explicit remove while `first` is still
    // referenced, and the release of `second`. The wait has to notice both. Its 10 s are an upper
    // bound; it should return soon after the 100 ms sleep.
    std::thread stored([&] {
        std::this_thread::sleep_for(100ms);
        first->remove();
        second.reset();
    });
    EXPECT_TRUE(folder_->wait_until_settled(10s));
    // The thread refers to locals of this test, so it must be joined before they go out of scope.
    stored.join();
    EXPECT_TRUE(fs::is_empty(folder_path()));
}

// Two instances sharing the folder may both find a name free; the one that loses the create
// must take the next name and leave the winner's file alone.
TEST_F(UnfinishedRecordingTest, RecordingsStartedAtOnceEachKeepAFileOfTheirOwn) {
    constexpr int kRounds = 20;
    constexpr int kWriters = 6;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<bool> go = false;
        // One slot per thread, so the writers need no lock; the joins below make the slots visible
        // to the test thread.
        std::vector<std::shared_ptr<UnfinishedRecording>> made(kWriters);
        std::vector<std::string> errors(kWriters);
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i) {
            writers.emplace_back([&, i] {
                // A folder object per thread means the writers share no folder state in memory and
                // meet only in the directory, as separate instances would.
                auto folder = UnfinishedRecordings::open(folder_path());
                // Spins until the flag is set, so the threads call create as close together as
                // possible instead of in the order they were started.
                while (!go.load()) {
                }
                auto created = folder->create();
                if (created) {
                    made[i] = *created;
                } else {
                    errors[i] = created.error();
                }
            });
        }
        go = true;
        for (auto& writer : writers) {
            writer.join();
        }
        // A set folds equal paths, so two writers that were given the same name would leave it
        // smaller than kWriters.
        std::set<fs::path> paths;
        for (int i = 0; i < kWriters; ++i) {
            ASSERT_TRUE(made[i]) << "round " << round << ": " << errors[i];
            EXPECT_TRUE(fs::exists(made[i]->path())) << made[i]->path();
            paths.insert(made[i]->path());
        }
        EXPECT_EQ(paths.size(), static_cast<std::size_t>(kWriters));
        // Releases the last references, which removes the files. The next round then competes for
        // free names in an empty folder again.
        made.clear();
        ASSERT_TRUE(fs::is_empty(folder_path()));
    }
}

TEST_F(UnfinishedRecordingTest, AFolderThatCannotTakeTheFileSaysWhy) {
    // Opening a missing directory is no error; the failure appears when a file is to be created in
    // it.
    auto gone = UnfinishedRecordings::open(home_.root() / "missing");
    const auto made = gone->create();
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "No such file or directory (os error 2)");
    // A create that failed must not leave a recording behind that a wait would count.
    EXPECT_TRUE(gone->wait_until_settled(0ms));
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
