// Dictations the history refused until the program ended, kept in a file of their own: at the
// next start each becomes its entry, with its fields, its time and its recording, exactly once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "audio_toolkit/wav_header.h"
#include "history/held_dictations.h"
#include "history/recording_file.h"
#include "history_fixture.h"
#include "support/large_held_dictation.h"
#include "support/log_capture.h"
#include "support/paced_client.h"

namespace wim_dax::history {
namespace {

namespace fs = std::filesystem;
using test_support::HistoryTest;

// A fixed time in the past, so a stored entry that carries it must have it from the held file and
// not from the clock.
constexpr std::int64_t kOffered = 1714000000;

// Half a second of a tone that reaches both ends of the sample range, and beyond.
std::shared_ptr<const std::vector<float>> tone() {
    std::vector<float> samples(8000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 1.2F * std::sin(static_cast<float>(i) * 0.05F);
    return std::make_shared<const std::vector<float>>(std::move(samples));
}

// The recording the history writes for `samples`.
std::string wav_of(const std::vector<float>& samples) {
    // The header needs the size of the data in bytes, two for each sample: 8000 samples make
    // 16000.
    std::string bytes = audio_toolkit::pcm16_mono_wav_header(
        kRecordingSampleRate, static_cast<std::uint32_t>(samples.size() * 2));
    for (const float sample : samples)
        audio_toolkit::append_le16(bytes, static_cast<std::uint16_t>(to_pcm16(sample)));
    return bytes;
}

// Fills the optional fields as well, so that the test below can look for them in the entry after
// their way through the file.
HistorySaveRequest dictation() {
    return {.samples = tone(),
            .transcription_text = "go forward ten meters",
            .dictionary_hits = {"meters"},
            .post_processed_text = "Go forward ten meters.",
            .post_process_error = "The model gave no answer.",
            .pasted_text = "Go forward ten meters.",
            .translated_text = "Zehn Meter vorwärts.",
            .screen_context_metadata = ScreenContextHistoryMetadata{.summary = "an editor"},
            .duration_ms = 500,
            .delivery_note = "left on the clipboard",
            .target_bundle_id = "org.example.editor",
            .timestamp = kOffered};
}

// The mask drops the file type bits. If `stat` fails, the zeroed status gives 0, which matches
// none of the expected modes.
mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

class HeldDictationSurvivesQuit : public HistoryTest {
protected:
    // Both folders are spelled out here instead of being taken from `held_dictation_folders`, so a
    // change of place fails the test; files held before such a change would otherwise no longer be
    // found.
    fs::path state() const { return home_.state_dir() / "com.tavrolin.wimdax" / "held-dictations"; }
    fs::path runtime() const {
        return home_.runtime_dir() / "com.tavrolin.wimdax" / "held-dictations";
    }

    // Returns a null value after a failed lookup, so nothing empty is dereferenced; the caller's
    // `at` then throws, and the test fails there.
    nlohmann::json entry(std::int64_t id) {
        auto found = manager().get_entry(id);
        EXPECT_TRUE(found && *found);
        return found && *found ? nlohmann::json::parse(history_entry_to_json(**found).dump())
                               : nlohmann::json();
    }
    // SQLite can only create a trigger on a table that exists, so the manager is asked for first.
    void refuse_rows() {
        (void)manager();
        execute(
            "CREATE TRIGGER refuse_rows BEFORE INSERT ON transcription_history BEGIN "
            "SELECT RAISE(ABORT, 'the disk is full'); END;");
    }
};

TEST_F(HeldDictationSurvivesQuit, TheKeptDictationBecomesItsEntryOnceWithEverythingItHeld) {
    const auto folders = held_dictation_folders();
    // The order is the order of preference: the runtime folder is used when the state folder
    // cannot take the file.
    ASSERT_EQ(folders, (std::vector<fs::path>{state(), runtime()}));
    const auto request = dictation();
    const auto kept = keep_held_dictation(request, folders);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(*kept, state() / fmt::format("wim-dax-held-{}.json", kOffered));
    EXPECT_EQ(test::folder_entries(state()), std::vector<fs::path>{*kept})
        << "no temporary file is left";
    // Folder and file give no rights to group or others, since they hold what was spoken.
    EXPECT_EQ(mode_of(state()), 0700u);
    EXPECT_EQ(mode_of(*kept), 0600u);
    const auto again = keep_held_dictation(request, folders);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, state() / fmt::format("wim-dax-held-{}-1.json", kOffered))
        << "a second one of the same second does not replace the first";
    // Leaves exactly one held file for the count of 1 below.
    fs::remove(*again);

    test::LogCapture logs;
    ASSERT_EQ(store_held_dictations(manager(), folders), 1u);
    const auto stored = entry(1);
    EXPECT_EQ(stored.at("timestamp"), kOffered) << "the time it was first offered";
    EXPECT_EQ(stored.at("transcription_text"), "go forward ten meters");
    EXPECT_EQ(stored.at("dictionary_hits"), nlohmann::json({"meters"}));
    EXPECT_EQ(stored.at("post_processed_text"), "Go forward ten meters.");
    EXPECT_EQ(stored.at("pasted_text"), "Go forward ten meters.");
    EXPECT_EQ(stored.at("translated_text"), "Zehn Meter vorwärts.");
    EXPECT_EQ(stored.at("screen_context_metadata").at("summary"), "an editor");
    EXPECT_EQ(stored.at("duration_ms"), 500);
    EXPECT_EQ(stored.at("delivery_note"), "left on the clipboard");
    EXPECT_EQ(stored.at("transcription_status"), "complete");
    EXPECT_EQ(stored.at("post_process_error"), "The model gave no answer.");
    EXPECT_EQ(test_support::read_file(recordings_dir() / stored.at("file_name").get<std::string>()),
              wav_of(*request.samples))
        << "the same recording as a save at the time would have written";
    // The file goes once its entry is stored, which is why the second run below finds nothing,
    // returns 0 and adds no row.
    EXPECT_FALSE(fs::exists(*kept));
    EXPECT_EQ(logs.count(log::Level::Info,
                         "Stored the held dictation \"" + kept->string() + "\" as history entry 1"),
              1u);
    EXPECT_EQ(store_held_dictations(manager(), folders), 0u);
    EXPECT_EQ(row_count(), 1);
}

TEST_F(HeldDictationSurvivesQuit, AFolderThatCannotTakeItPassesItToTheNext) {
    // The state folder's place is taken by a file: nothing can be made below it.
    fs::create_directories(home_.state_dir());
    test_support::write_file(home_.state_dir() / "com.tavrolin.wimdax", "not a folder");
    const auto kept = keep_held_dictation(dictation(), held_dictation_folders());
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->parent_path(), runtime());
    // The state folder is still blocked at this point; that must not keep the files in the runtime
    // folder from being stored.
    EXPECT_EQ(store_held_dictations(manager(), held_dictation_folders()), 1u);

    // With no second folder to turn to, the failure is returned, and its text names the path that
    // stood in the way.
    const std::vector<fs::path> only_state{state()};
    const auto refused = keep_held_dictation(dictation(), only_state);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find((home_.state_dir() / "com.tavrolin.wimdax").string()),
              std::string::npos)
        << refused.error();
    // An empty list is a failure too, as the dictation has been kept nowhere.
    EXPECT_FALSE(keep_held_dictation(dictation(), {}));
}

TEST_F(HeldDictationSurvivesQuit, AnEntryStoredJustBeforeTheEndOnlyLosesItsFile) {
    const auto request = dictation();
    const auto kept = keep_held_dictation(request, held_dictation_folders());
    ASSERT_TRUE(kept) << kept.error();
    // The program ended after the entry was stored and before its file went.
    ASSERT_TRUE(manager().save_entry(request));
    test::LogCapture logs;
    EXPECT_EQ(store_held_dictations(manager(), held_dictation_folders()), 0u);
    EXPECT_EQ(row_count(), 1);
    EXPECT_FALSE(fs::exists(*kept));
    EXPECT_EQ(logs.count(log::Level::Info, "is already history entry 1"), 1u);
}

TEST_F(HeldDictationSurvivesQuit, AFileThatCannotBeStoredStaysForTheNextStart) {
    struct Case {
        const char* name;
        std::string text;
        const char* warning;
    };
    // The first text breaks off inside a JSON string. In the second, four base64 characters of
    // which two are padding stand for one byte, while a 16-bit sample takes two. The third lacks
    // only the timestamp, and the file is kept instead of being stored under a made-up time.
    const Case cases[] = {
        {"cut short", R"({"entry":{"transcription_text":"go)", "Left the held dictation"},
        {"half a sample",
         R"({"entry":{"transcription_text":"go","dictionary_hits":[],"timestamp":5},)"
         R"("recording":"AA=="})",
         "The recording ends in half a sample."},
        {"no time", R"({"entry":{"transcription_text":"go","dictionary_hits":[]},"recording":""})",
         "The entry has no time."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(state());
        const auto path = state() / "wim-dax-held-5.json";
        test_support::write_file(path, c.text);
        // A new capture for each case, so a warning from an earlier one cannot satisfy this check.
        test::LogCapture logs;
        EXPECT_EQ(store_held_dictations(manager(), held_dictation_folders()), 0u);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_TRUE(logs.contains(c.warning)) << c.warning;
        // Removed by hand because the failed store leaves it there, and the next case needs the
        // folder to itself.
        fs::remove(path);
    }

    // A history that still refuses rows at the next start: tried again at the one after.
    const auto kept = keep_held_dictation(dictation(), held_dictation_folders());
    ASSERT_TRUE(kept) << kept.error();
    // Set up after the file was written: keeping a dictation does not need the history, storing it
    // does.
    refuse_rows();
    test::LogCapture logs;
    EXPECT_EQ(store_held_dictations(manager(), held_dictation_folders()), 0u);
    EXPECT_TRUE(fs::exists(*kept));
    EXPECT_EQ(logs.count(log::Level::Warn, "the next start tries again"), 1u);
    EXPECT_TRUE(logs.contains("the disk is full"));
    // Lifts the refusal without touching the held file, so the store below shows that the failed
    // attempt left it whole.
    execute("DROP TRIGGER refuse_rows");
    EXPECT_EQ(store_held_dictations(manager(), held_dictation_folders()), 1u);
    EXPECT_FALSE(fs::exists(*kept));
}

// A file near its bound is read where it lies and its recording decoded a piece at a time into
// the entry's WAV file: no copy of the file, nor of its samples, is held. Its pages, read once,
// are all this costs; the whole text, its decoding and its samples held together cost 4.5 times
// the file.
TEST_F(HeldDictationSurvivesQuit, ALargeFileIsStoredWithoutACopyOfIt) {
    // At 16000 samples a second and two bytes each, 120,000,000 / 32,000 = 3750 seconds, or 62.5
    // minutes.
    constexpr std::uint64_t kPcmBytes = 120'000'000;  // about an hour of speech
    const auto file = state() / "wim-dax-held-1714000000.json";
    test::write_large_held_dictation(file, kPcmBytes);
    const auto file_bytes = fs::file_size(file);
    // Base64 writes 3 bytes as 4 characters, so the recording alone takes about 160,000,000 bytes.
    // The check makes sure the file is large enough for the memory bound below to mean something.
    ASSERT_GT(file_bytes, 150'000'000u);
    (void)manager();

    // Writing the large file and opening the history used memory as well. Both are done before the
    // peak is reset, so the growth measured is that of storing.
    test::reset_peak_resident_bytes();
    const auto before = test::peak_resident_bytes();
    ASSERT_EQ(store_held_dictations(manager(), held_dictation_folders()), 1u);
    const auto growth = test::peak_resident_bytes() - before;
    // For a file of about 160 MB this allows about 200 MB: its own pages once and some 40 MB for
    // everything else. One further copy of the text, or of the 120 MB of samples, would go over
    // it.
    EXPECT_LT(growth, file_bytes * 5 / 4)
        << "the peak grew by " << growth / 1'000'000 << " MB for a file of "
        << file_bytes / 1'000'000 << " MB";

    const auto stored = entry(1);
    EXPECT_EQ(stored.at("transcription_text"), test::kLargeHeldText);
    const auto wav = recordings_dir() / stored.at("file_name").get<std::string>();
    ASSERT_EQ(fs::file_size(wav), audio_toolkit::kWavHeaderBytes + kPcmBytes);
    // The end of the last piece of samples, where the file's last base64 piece put it.
    std::ifstream in(wav, std::ios::binary);
    // Four bytes before the end, which are the last two samples.
    in.seekg(static_cast<std::streamoff>(audio_toolkit::kWavHeaderBytes + kPcmBytes - 4));
    std::string tail(4, '\0');
    in.read(tail.data(), 4);
    // The recording is one piece repeated and cut off at `kPcmBytes`, so the remainder is the
    // length of the last, partial piece and its final four bytes start at the remainder minus 4.
    // This needs a remainder of at least 4: a size that is a whole multiple of the piece would
    // make the offset wrap around.
    const auto last_piece = kPcmBytes % test::kLargeHeldPiece;
    EXPECT_EQ(tail, test::large_held_piece().substr(last_piece - 4, 4));
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace wim_dax::history
