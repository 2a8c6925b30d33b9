// Recordings that dictations left behind when the program ended before storing them: at the next
// start each becomes an entry without text, marked unfinished, with its audio and the time the
// file was last written; a transcript written into it later finishes it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "audio_toolkit/wav_header.h"
#include "history/unfinished_entries.h"
#include "history_fixture.h"
#include "support/log_capture.h"

namespace wim_dax::history {
namespace {

namespace fs = std::filesystem;
using test_support::HistoryTest;
namespace audio = wim_dax::audio_toolkit;

// The modification time given to the files left behind. Entry timestamps and stored file names
// come from it, not from the number in the old name.
constexpr std::int64_t kWritten = 1714000000;

// Little-endian 16-bit samples, so the result has twice as many bytes as samples. The cast keeps
// the two's complement bits of -1000, which are 64536.
std::string samples_of(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        audio_toolkit::append_le16(bytes, static_cast<std::uint16_t>(i % 2 == 0 ? 1000 : -1000));
    return bytes;
}

class UnfinishedEntries : public HistoryTest {
protected:
    fs::path unfinished() { return manager().unfinished_dir(); }

    // Puts a file where an interrupted dictation would leave it. The time is set after writing,
    // because the write itself stamps the file with the current time.
    fs::path leave(const std::string& name, const std::string& bytes) {
        fs::create_directories(unfinished());
        const auto path = unfinished() / name;
        test_support::write_file(path, bytes);
        const utimbuf times{kWritten, kWritten};
        EXPECT_EQ(::utime(path.c_str(), &times), 0);
        return path;
    }

    // The lookup can fail as a whole or find no row, hence the two checks; in both cases the test
    // fails and gets a null value instead of dereferencing nothing. Parsing the dumped text
    // compares the entry as it would be sent out.
    nlohmann::json entry(std::int64_t id) {
        auto found = manager().get_entry(id);
        EXPECT_TRUE(found && *found);
        return found && *found ? nlohmann::json::parse(history_entry_to_json(**found).dump())
                               : nlohmann::json();
    }
};

TEST_F(UnfinishedEntries, ATornRecordingBecomesAnUnfinishedEntryWithItsAudio) {
    // Killed mid-recording: the header still counts no samples, the last one is half-written.
    const std::string audio = samples_of(24000);
    leave("wim-dax-1713999990.wav", audio::pcm16_mono_wav_header(16000, 0) + audio + "\x01");
    test::LogCapture logs;
    ASSERT_EQ(recover_unfinished_recordings(manager()), 1u);

    const auto stored = entry(1);
    EXPECT_EQ(stored.at("transcription_status"), "unfinished");
    EXPECT_EQ(stored.at("transcription_text"), "");
    EXPECT_EQ(stored.at("pasted_text"), nullptr);
    // The length comes from the audio, as the header says 0: 24000 samples at 16000 per second are
    // 1500 ms.
    EXPECT_EQ(stored.at("duration_ms"), 1500);
    EXPECT_EQ(stored.at("timestamp"), kWritten) << "when the dictation last wrote its audio";
    const std::string file_name = stored.at("file_name");
    EXPECT_EQ(file_name, fmt::format("wim-dax-{}.wav", kWritten));
    // The header is rewritten with the true size, 24000 samples of 2 bytes making 48000, and the
    // odd byte at the end is dropped.
    EXPECT_EQ(test_support::read_file(recordings_dir() / file_name),
              audio::pcm16_mono_wav_header(16000, 48000) + audio);
    EXPECT_TRUE(fs::is_empty(unfinished()));
    EXPECT_EQ(events_.count("history-updated"), 1u);
    EXPECT_EQ(logs.count(log::Level::Info,
                         "Stored an unfinished dictation's recording as history entry 1"),
              1u);
    // The first call emptied the folder, so a second one finds nothing to store.
    EXPECT_EQ(recover_unfinished_recordings(manager()), 0u) << "a recording is stored once";
}

TEST_F(UnfinishedEntries, OnlyRecordingsWithAudioAndAHeaderBecomeEntries) {
    struct Case {
        const char* name;
        std::string bytes;
        bool stays;  // left where it is for a look by hand
        bool entry;
    };
    const std::string header = audio::pcm16_mono_wav_header(16000, 0);
    // No row sets both flags: a file either becomes an entry, is deleted because it holds no
    // audio, or stays with a warning because its audio has no header. In the first row the header
    // is already right, 3200 bytes for 1600 samples, and the recording is recovered all the same.
    const Case cases[] = {
        {"a finished recording of a run that ended before its save",
         audio::pcm16_mono_wav_header(16000, 3200) + samples_of(1600), false, true},
        {"a header and no audio", header, false, false},
        {"a file the disk had no room for", "", false, false},
        {"audio without a header", std::string(64, 'x') + samples_of(1600), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = leave("wim-dax-1.wav", c.bytes);
        test::LogCapture logs;
        // Rows from earlier rounds stay in the database, so the difference is checked rather than
        // the total.
        const auto rows = row_count();
        EXPECT_EQ(recover_unfinished_recordings(manager()), c.entry ? 1u : 0u);
        EXPECT_EQ(row_count(), rows + (c.entry ? 1 : 0));
        EXPECT_EQ(fs::exists(path), c.stays);
        EXPECT_EQ(logs.count(log::Level::Warn, "Left the unfinished recording"), c.stays ? 1u : 0u);
        // Clears a file that was left in place, which the next round would otherwise find again;
        // removing one that is already gone is no error.
        fs::remove(path);
    }
}

TEST_F(UnfinishedEntries, ANameTakenInTheRecordingsFolderIsNotReplaced) {
    fs::create_directories(recordings_dir());
    const auto taken = recordings_dir() / fmt::format("wim-dax-{}.wav", kWritten);
    test_support::write_file(taken, "an older entry's recording");
    leave("wim-dax-7.wav", audio::pcm16_mono_wav_header(16000, 0) + samples_of(800));
    ASSERT_EQ(recover_unfinished_recordings(manager()), 1u);
    // The name built from the write time is taken, so a counter is appended. Overwriting the file
    // would leave the older entry with the wrong audio.
    EXPECT_EQ(entry(1).at("file_name"), fmt::format("wim-dax-{}-1.wav", kWritten));
    EXPECT_EQ(test_support::read_file(taken), "an older entry's recording");
}

TEST_F(UnfinishedEntries, AHistoryThatRefusesTheRowKeepsTheRecordingForTheNextStart) {
    (void)manager();
    // Makes inserts fail with a known message, as a database that cannot write would. The manager
    // has to be opened before this, since the trigger needs the table to exist.
    execute(
        "CREATE TRIGGER refuse_rows BEFORE INSERT ON transcription_history BEGIN "
        "SELECT RAISE(ABORT, 'the disk is full'); END;");
    const auto path =
        leave("wim-dax-9.wav", audio::pcm16_mono_wav_header(16000, 0) + samples_of(800));
    test::LogCapture logs;
    EXPECT_EQ(recover_unfinished_recordings(manager()), 0u);
    // Without a row nothing would refer to the audio any more, so the file must still be under its
    // old name after the failure.
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(logs.contains("the disk is full"));
    EXPECT_EQ(row_count(), 0);

    execute("DROP TRIGGER refuse_rows");
    // With inserts working again the same file is picked up, which shows that the failed attempt
    // left it complete.
    EXPECT_EQ(recover_unfinished_recordings(manager()), 1u);
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace wim_dax::history
