/*
 * Checks how the history database is created, repaired, reset at start and written by a save. Most
 * tests drive a manager inside the test process and then read the table directly, while the last
 * one starts the real program on the same data folder. Tests that need a damaged or blocked
 * database put it in place before the first manager() call, because that call opens the file.
 * Calling init_database() again on a live manager stands for a later start.
 */
#include "history/history_manager.h"

#include <cmath>

#include <gtest/gtest.h>

#include "audio_toolkit/wav_reader.h"
#include "history/history_schema.h"
#include "history/titles.h"
#include "history_fixture.h"
#include "settings/field/history_limit.h"
#include "settings/field/recording_retention_period.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/log_capture.h"

namespace wim_dax::history {
namespace {

using test_support::expected_columns;
using test_support::HistoryTest;
using test_support::read_file;
using test_support::write_file;

class HistoryManagerTest : public HistoryTest {
protected:
    // Lists the damaged databases that were moved away. They lie directly in the data folder, next
    // to history.db.
    std::vector<std::filesystem::path> set_aside_files() {
        std::vector<std::filesystem::path> found;
        for (const auto& item : std::filesystem::directory_iterator(data_dir())) {
            if (item.path().filename().string().starts_with("history.db.corrupt-")) {
                found.push_back(item.path());
            }
        }
        return found;
    }
};

TEST_F(HistoryManagerTest, NewDatabaseHasEveryColumnAtTheLastSchemaStep) {
    (void)manager();
    EXPECT_EQ(user_version(), kHistorySchemaVersion);
    EXPECT_EQ(column_names(), expected_columns());
    EXPECT_TRUE(std::filesystem::is_directory(recordings_dir()));
    // The column comparison above covers only names and types, so the stored CREATE statement is
    // searched for the full declarations with their constraints.
    auto connection = connect();
    auto statement = connection.prepare("SELECT sql FROM sqlite_master WHERE name = ?1");
    (void)statement->bind_all({"transcription_history"});
    ASSERT_TRUE(statement->step().value_or(false));
    const std::string sql = statement->column_text(0);
    for (const auto& column : kHistoryColumns) {
        EXPECT_NE(sql.find(fmt::format("{} {}", column.name, column.declaration)),
                  std::string::npos)
            << column.name;
    }
}

TEST_F(HistoryManagerTest, MissingColumnIsAddedAndTooNewVersionIsRefused) {
    (void)manager();
    // Dropping the column while the version stays at the last step means no numbered migration is
    // due, so only the check for missing columns can bring it back.
    execute("ALTER TABLE transcription_history DROP COLUMN summary");
    test::LogCapture logs;
    ASSERT_TRUE(manager().init_database().has_value());
    EXPECT_EQ(logs.count(log::Level::Info,
                         "History schema drift detected; adding missing column 'summary'"),
              1u);
    // SQLite appends an added column, so it is the last one in table order.
    EXPECT_EQ(column_names().back(), "summary TEXT");
    EXPECT_EQ(user_version(), 45);

    // One above the version this code knows. The refusal must also leave the number as it was, as
    // a newer program may own the file.
    execute("PRAGMA user_version = 46");
    const auto refused = manager().init_database();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "Attempt to migrate a database with a migration number that is too high");
    EXPECT_EQ(user_version(), 46);
}

TEST_F(HistoryManagerTest, StartResetsInterruptedExportsAndAnalyses) {
    // The first insert_row creates the manager, so its start-up work is over before these rows
    // exist. The explicit init_database() below is what finds them.
    const auto pending = insert_row(
        {{"markdown_export_status", "pending"}, {"markdown_exported_at", std::int64_t{7}}});
    const auto complete = insert_row({{"markdown_export_status", "complete"}});
    const auto running = insert_row({{"speaker_status", "running"},
                                     {"speaker_error", "old"},
                                     {"speaker_count", std::int64_t{3}}});
    test::LogCapture logs;
    ASSERT_TRUE(manager().init_database().has_value());
    EXPECT_EQ(text_column(pending, "markdown_export_status"), "failed");
    EXPECT_EQ(text_column(pending, "markdown_export_error"),
              "Export was interrupted before completion. Retry it from History.");
    // The export time 7 is cleared along with the failure, whereas the completed export in the
    // other row stays as it was.
    EXPECT_EQ(integer_column(pending, "markdown_exported_at"), std::nullopt);
    EXPECT_EQ(text_column(complete, "markdown_export_status"), "complete");
    EXPECT_EQ(text_column(running, "speaker_status"), "not_analyzed");
    EXPECT_EQ(text_column(running, "speaker_error"), std::nullopt);
    // The reset clears the status and the error but keeps the speaker count.
    EXPECT_EQ(integer_column(running, "speaker_count"), 3);
    EXPECT_EQ(logs.count(log::Level::Warn, "Marked 1 interrupted Markdown export job(s) as failed"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Warn, "Reset 1 interrupted speaker analysis job(s)"), 1u);
}

TEST_F(HistoryManagerTest, GarbageDatabaseIsSetAsideBesideAFreshOne) {
    const std::string garbage(4096, 'x');
    // Written before manager() is first called, so the manager meets a file that is there but
    // isn't a database.
    write_file(db_path(), garbage);
    test::LogCapture logs;
    (void)manager();
    const auto aside = set_aside_files();
    ASSERT_EQ(aside.size(), 1u);
    const std::string name = aside[0].filename().string();
    // The prefix is followed by 14 characters, and the next check wants only digits from index 19,
    // which is the length of "history.db.corrupt-".
    EXPECT_EQ(name.size(), std::string("history.db.corrupt-").size() + 14) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789", 19), std::string::npos) << name;
    // The damaged content is kept byte for byte, so nothing is lost by moving it.
    EXPECT_EQ(read_file(aside[0]), garbage);
    EXPECT_EQ(user_version(), 45);
    // SQLite's message is a cause inside the chain, not its outermost text.
    EXPECT_EQ(logs.count(log::Level::Warn, "History database appears corrupt; moving"), 1u);
    EXPECT_TRUE(logs.contains(": file is not a database"));
}

TEST_F(HistoryManagerTest, DatabaseThatCannotBeOpenedIsLeftAlone) {
    // Creating a folder inside db_path() turns history.db itself into a folder, which SQLite can't
    // open as a file.
    std::filesystem::create_directories(db_path() / "inside");
    // Calls create directly because the fixture's manager() aborts the process when creation
    // fails.
    auto created = HistoryManager::create(services());
    ASSERT_FALSE(created.has_value());
    EXPECT_NE(created.error().find("is not a regular file, so it is left as it is"),
              std::string::npos)
        << created.error();
    EXPECT_TRUE(std::filesystem::is_directory(db_path() / "inside"));
    EXPECT_TRUE(set_aside_files().empty());
}

// Matching ignores case and looks at each message of the chain, not just the outermost. I/O errors
// and locks don't count as damage: moving a healthy database away for a passing fault would hide
// the user's history.
TEST(HistoryManager, DamageIsFoundAnywhereInTheErrorChain) {
    struct Case {
        std::vector<std::string> chain;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {{"Database Disk Image Is MALFORMED"}, true},
        {{"Failed to read the history schema version", "file is not a database"}, true},
        {{"step 3", "migration", "Not An SQLite Database"}, true},
        {{"Failed to read the history schema version", "disk I/O error"}, false},
        {{"database is locked"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_corrupt_database_error(ErrorChain{c.chain}), c.damaged)
            << ErrorChain{c.chain}.to_string();
    }
}

TEST_F(HistoryManagerTest, SaveWritesTheRecordingTheRowAndAnnounces) {
    // A save also applies retention, so that is switched off to keep the new row for the checks
    // below.
    change_settings([](auto& s) {
        settings::field::recording_retention_period(s) = settings::RecordingRetentionPeriod::Never;
    });
    // Settings and manager share one recorder, so what came before is dropped and the exact event
    // list can be compared later.
    events_.clear();
    ScreenContextHistoryMetadata metadata;
    metadata.active_app_name = "Editor";
    HistorySaveRequest request{
        .samples = std::make_shared<std::vector<float>>(
            std::vector<float>{1.5F, -1.5F, 0.5F, std::nanf(""), -0.5F}),
        .transcription_text = "hello world",
        .dictionary_hits = {"Ana"},
        .pasted_text = "Hello world.",
        .translation_origin = "keyboard",
        .tts_requested = false,
        .screen_context_metadata = metadata,
        .duration_ms = 1,
    };
    auto id = manager().save_entry(request);
    ASSERT_TRUE(id.has_value()) << id.error();
    const auto file_name = text_column(*id, "file_name").value();
    const auto timestamp = integer_column(*id, "timestamp").value();
    // The file name carries the same second as the timestamp column, so the two must come from one
    // reading of the clock.
    EXPECT_EQ(file_name, fmt::format("wim-dax-{}.wav", timestamp));

    auto reader = audio_toolkit::WavReader::open_file(recordings_dir() / file_name);
    ASSERT_TRUE(reader.has_value()) << reader.error();
    EXPECT_EQ(reader->spec().channels, 1);
    EXPECT_EQ(reader->spec().sample_rate, 16000u);
    EXPECT_EQ(reader->spec().bits_per_sample, 16);
    std::vector<std::int32_t> samples;
    for (std::uint32_t i = 0; i < reader->total_samples(); ++i) {
        samples.push_back(reader->read_int().value());
    }
    // Samples are scaled by 32767, cut toward zero and held within 16 bits: 0.5 gives 16383.5 and
    // so 16383, 1.5 stops at 32767, -1.5 stops at -32768, and NaN becomes 0.
    EXPECT_EQ(samples, (std::vector<std::int32_t>{32767, -32768, 16383, 0, -16383}));

    EXPECT_EQ(text_column(*id, "dictionary_hits"), R"(["Ana"])");
    // Optional fields left out of the request are stored as NULL, not as empty text.
    EXPECT_EQ(text_column(*id, "post_processed_text"), std::nullopt);
    EXPECT_EQ(text_column(*id, "pasted_text"), "Hello world.");
    EXPECT_EQ(text_column(*id, "translation_origin"), "keyboard");
    EXPECT_EQ(integer_column(*id, "tts_requested"), 0);
    EXPECT_EQ(text_column(*id, "screen_context_metadata"), screen_context_metadata_text(metadata));
    EXPECT_EQ(integer_column(*id, "duration_ms"), 1);
    // No title was passed in; it is derived from the text, which is why its source reads
    // "heuristic".
    EXPECT_EQ(text_column(*id, "display_title"), "Hello world");
    EXPECT_EQ(text_column(*id, "display_title_source"), "heuristic");
    EXPECT_EQ(text_column(*id, "speaker_status"), "not_analyzed");
    EXPECT_EQ(integer_column(*id, "speaker_labels_visible"), 1);
    EXPECT_EQ(integer_column(*id, "saved"), 0);
    EXPECT_EQ(text_column(*id, "field_snapshot_status"), "not_requested");
    EXPECT_EQ(text_column(*id, "markdown_export_status"), "not_requested");
    EXPECT_EQ(text_column(*id, "title"), format_history_title(timestamp));
    // One save announces exactly once, with a null payload, so listeners have to read the history
    // again themselves.
    EXPECT_EQ(events_.names(), std::vector<std::string>{"history-updated"});
    EXPECT_TRUE(events_.payloads("history-updated").front().is_null());
}

TEST_F(HistoryManagerTest, TwoSavesInOneSecondKeepBothRecordings) {
    change_settings([](auto& s) {
        settings::field::recording_retention_period(s) = settings::RecordingRetentionPeriod::Never;
    });
    std::vector<std::string> names;
    // Enough saves that at least two share a second.
    for (int i = 0; i < 4; ++i) {
        auto id = manager().save_entry({.transcription_text = fmt::format("take {}", i)});
        ASSERT_TRUE(id.has_value()) << id.error();
        names.push_back(text_column(*id, "file_name").value());
    }
    // std::unique compares neighbours only, so the names are sorted first. It returns end() when
    // no name occurs twice.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    for (const auto& name : names) {
        EXPECT_TRUE(std::filesystem::exists(recordings_dir() / name)) << name;
    }
    EXPECT_EQ(row_count(), 4);
}

TEST_F(HistoryManagerTest, FailingRetentionFailsTheSaveButKeepsTheRow) {
    // With a limit of 0 the save must delete its own row at once, which sets off the trigger
    // below.
    change_settings([](auto& s) { settings::field::history_limit(s) = 0; });
    (void)manager();
    // The trigger needs the table, hence the manager() call before it. RAISE(ABORT) undoes the
    // DELETE alone, and its text comes back as the error of the save.
    execute(
        "CREATE TRIGGER refuse BEFORE DELETE ON transcription_history "
        "BEGIN SELECT RAISE(ABORT, 'retention refused'); END;");
    events_.clear();
    auto saved = manager().save_entry({.transcription_text = "kept anyway"});
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "retention refused");
    // The row was stored before retention ran and survives its failure, but no update is
    // announced.
    EXPECT_EQ(row_count(), 1);
    EXPECT_EQ(events_.count("history-updated"), 0u);
}

// Three starts of the real program share one data folder: the first creates the database, the
// second replaces a damaged one, the third resets interrupted jobs. No manager is created in this
// process, so all changes come from the program.
TEST_F(HistoryManagerTest, HeadlessStartMakesRepairsAndResetsTheDatabase) {
    const auto start = [] {
        auto run = test::run_until_ready({WIM_DAX_BINARY}, test::kAppStartedLine);
        EXPECT_TRUE(run.ready) << run.output;
        return run;
    };
    auto first = start();
    EXPECT_EQ(first.exit_code, 0) << first.output;
    EXPECT_EQ(user_version(), 45);
    EXPECT_EQ(column_names(), expected_columns());

    std::filesystem::remove(db_path());
    write_file(db_path(), std::string(2048, 'z'));
    auto second = start();
    EXPECT_EQ(second.exit_code, 0) << second.output;
    EXPECT_EQ(set_aside_files().size(), 1u);
    EXPECT_EQ(user_version(), 45);

    // The recording must exist, or the program would drop the row before its statuses can be
    // checked.
    write_recording("kept.wav");
    // Plain SQL instead of insert_row, which would create a manager here and do start-up work
    // meant for the program.
    execute(
        "INSERT INTO transcription_history (file_name, timestamp, title, transcription_text, "
        "markdown_export_status, speaker_status) VALUES ('kept.wav', 1, 't', 'x', 'pending', "
        "'running')");
    auto third = start();
    EXPECT_EQ(third.exit_code, 0) << third.output;
    // The second start left a fresh table, so the first row inserted has id 1.
    EXPECT_EQ(text_column(1, "markdown_export_status"), "failed");
    EXPECT_EQ(text_column(1, "speaker_status"), "not_analyzed");
}

}  // namespace
}  // namespace wim_dax::history
