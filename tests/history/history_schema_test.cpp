// Bringing files of older versions, and of the older storage layer, to the current schema.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "history/history_schema.h"
#include "history_fixture.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/log_capture.h"

namespace wim_dax::history {
namespace {

using test_support::expected_columns;
using test_support::read_file;

// The step log the older storage layer kept beside its table.
enum class StepLog { None, Recorded, WithoutSuccess };

// Used as a prefix: the tests append the version they expect, so a match on the text followed by
// 12 proves both that a conversion took place and which number it chose.
constexpr std::string_view kConverted = "Migration tracking converted: user_version set to ";

// Builds database files straight through SQL, so a test sets the table's shape, the step log and
// user_version independently of one another, and lets HistoryManager::create open the result only
// afterwards.
class HistorySchema : public test_support::HistoryTest {
protected:
    // A file with the table after `steps` schema steps, holding one row, at `version`. A
    // recorded step log marks 1 to 12 as applied and 13 as failed.
    void write_file_at(int steps, int version, StepLog log = StepLog::None) const {
        auto connection = connect();
        // The steps come from history_schema_step, the same source as the steps under test, so a
        // file "stopped at 41" has the table as it stood after step 41. With `steps` at 0 the loop
        // does nothing and no table exists.
        for (int step = 1; step <= steps; ++step) {
            // ASSERT_TRUE returns from this helper alone. The calling test carries on with a
            // half-built file, so the streamed step number is what points to the real cause.
            ASSERT_TRUE(connection.execute_batch(history_schema_step(step)).has_value()) << step;
        }
        // Written after the last step applied here, so the row passes through just those steps the
        // manager runs later. As the first row of a new table it gets id 1, the id by which the
        // tests read it back.
        if (steps >= 1) {
            execute(
                "INSERT INTO transcription_history (file_name, timestamp, saved, title, "
                "transcription_text) VALUES ('older.wav', 1700000000, 1, 'Older', 'kept words')");
        }
        if (log == StepLog::Recorded) {
            execute(
                "CREATE TABLE _schema_migrations (version INTEGER PRIMARY KEY, success BOOLEAN)");
            // The recursion starts at 1 and adds a row while v is below 12, so the last one comes
            // from 11 + 1 and the log holds exactly 1 to 12.
            execute(
                "WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < 12) "
                "INSERT INTO _schema_migrations SELECT v, 1 FROM n");
            // The failed step has the highest number in the log. Taking the plain maximum would
            // give 13, while the expected version is 12, the highest one marked as successful.
            execute("INSERT INTO _schema_migrations VALUES (13, 0)");
        }
        // The row says 12, but a query that names `success` cannot be prepared against this table.
        // That makes it the log that cannot be read.
        if (log == StepLog::WithoutSuccess) {
            execute("CREATE TABLE _schema_migrations (version INTEGER)");
            execute("INSERT INTO _schema_migrations VALUES (12)");
        }
        execute(fmt::format("PRAGMA user_version = {}", version));
    }

    // The file of a version that recorded no step for a column the older layer had added.
    void write_drifted_file() const {
        // Step 19 is the one that adds tts_engine, yet the stored version stays at 12. The value
        // 'espeak' shows later whether the column was kept with its content.
        write_file_at(12, 12);
        execute("ALTER TABLE transcription_history ADD COLUMN tts_engine TEXT");
        execute("UPDATE transcription_history SET tts_engine = 'espeak'");
    }

    // The history's files alone: the settings store beside them is written by its own thread
    // when the manager first reads the settings, and may be while the folder is cleared.
    void remove_history_files() const {
        // The paths are gathered before anything is deleted, because it is unspecified whether a
        // directory_iterator still reports entries that are removed while it runs.
        std::vector<std::filesystem::path> files;
        for (const auto& item : std::filesystem::directory_iterator(data_dir())) {
            // The prefix also matches a journal or a recovery copy, whose names extend that of the
            // database. One left behind would spoil the file count of the next case.
            if (item.path().filename().string().starts_with("history.db")) {
                files.push_back(item.path());
            }
        }
        std::ranges::for_each(files, [](const auto& file) { std::filesystem::remove(file); });
        std::filesystem::remove_all(recordings_dir());
    }

    // Returns -1 when the table does not exist, since the statement then cannot be prepared.
    // Comparing the value before and after a start therefore shows two things: an existing log
    // keeps its rows, and no log is created where there was none.
    std::int64_t step_log_rows() const {
        auto connection = connect();
        auto statement = connection.prepare("SELECT COUNT(*) FROM _schema_migrations");
        if (!statement || !statement->step().value_or(false)) {
            return -1;
        }
        return statement->column_int64(0);
    }
};

// In the first case the table has 12 steps but user_version 0. The log supplies 12, one conversion
// line is written, and the migration runs from 12 to 45. With a nonzero user_version of 5 the same
// log changes nothing and the migration starts at 5.
TEST_F(HistorySchema, OlderFilesEndAtTheLastStepWithTheirRows) {
    struct Case {
        std::string name;
        int steps;
        int version;
        StepLog log;
        int converted;  // 0: no conversion
        int migrated_from;
        // Number of steps passed over because their column was already there. When the log cannot
        // be read, the migration starts at 0 on a table that already has 12 steps, and 11 of those
        // are reported this way.
        std::size_t skipped;
    };
    const std::vector<Case> cases = {
        {"step log at 12 beside version 0", 12, 0, StepLog::Recorded, 12, 12, 0},
        {"step log beside version 5 is ignored", 5, 5, StepLog::Recorded, 0, 5, 0},
        {"step log that cannot be read counts as 0", 12, 0, StepLog::WithoutSuccess, 0, 0, 11},
        {"stopped at 5", 5, 5, StepLog::None, 0, 5, 0},
        {"stopped at 41", 41, 41, StepLog::None, 0, 41, 0},
        {"stopped at 42", 42, 42, StepLog::None, 0, 42, 0},
        {"stopped at 43", 43, 43, StepLog::None, 0, 43, 0},
        {"stopped at 44", 44, 44, StepLog::None, 0, 44, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so the file of the previous case has to go before the next one
        // is built.
        std::filesystem::remove(db_path());
        write_file_at(c.steps, c.version, c.log);
        const auto log_rows = step_log_rows();
        // Capturing starts after the file is built, so the counts below cover what the manager
        // logs and nothing from the setup.
        test::LogCapture logs;
        auto created = HistoryManager::create(services());
        ASSERT_TRUE(created.has_value()) << created.error();
        EXPECT_EQ(user_version(), 45);
        // The order of the columns counts here too: a file that went through the steps in sequence
        // must end with the same layout as the expected list.
        EXPECT_EQ(column_names(), expected_columns());
        EXPECT_EQ(text_column(1, "transcription_text"), "kept words");
        EXPECT_EQ(step_log_rows(), log_rows);
        // A conversion must be logged exactly once or not at all. With `converted` at 0 the first
        // search looks for "set to 0" and must find nothing. The second can name 12 outright,
        // because that is the one version converted to in these cases.
        const std::size_t converted = c.converted == 0 ? 0 : 1;
        EXPECT_EQ(logs.count(log::Level::Info, fmt::format("{}{}", kConverted, c.converted)),
                  converted);
        EXPECT_EQ(logs.count(log::Level::Info, "older storage layer at schema version 12"),
                  converted);
        EXPECT_EQ(
            logs.count(log::Level::Info,
                       fmt::format("Database migrated from version {} to 45", c.migrated_from)),
            1u);
        EXPECT_EQ(logs.count(log::Level::Info, "skipped: column"), c.skipped);
        EXPECT_EQ(logs.count(log::Level::Info, "History schema drift detected"), 0u);
    }
}

TEST_F(HistorySchema, ColumnAddedWithoutItsStepCountsAsDone) {
    write_drifted_file();
    test::LogCapture logs;
    auto created = HistoryManager::create(services());
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(user_version(), 45);
    auto names = column_names();
    auto expected = expected_columns();
    // tts_engine was added right after step 12, so it stands ahead of the columns of steps 13 to
    // 18 and the order differs from the expected list. Sorting removes that difference, while a
    // missing or doubled column would still show.
    std::ranges::sort(names);
    std::ranges::sort(expected);
    EXPECT_EQ(names, expected);  // each column once
    EXPECT_EQ(text_column(1, "tts_engine"), "espeak");
    EXPECT_EQ(text_column(1, "transcription_text"), "kept words");
    EXPECT_EQ(
        logs.count(log::Level::Info, "History schema step 19 skipped: column 'tts_engine' already"),
        1u);
}

// The version claims 12 steps, but the table they would have built is not there. This failure is
// no "column already exists", so it must not be passed over: the start fails, the version stays at
// 12 and no table appears.
TEST_F(HistorySchema, OtherFailingStepRollsBack) {
    execute("CREATE TABLE unrelated (x INTEGER)");
    execute("PRAGMA user_version = 12");
    auto created = HistoryManager::create(services());
    ASSERT_FALSE(created.has_value());
    EXPECT_TRUE(created.error().ends_with(": no such table: transcription_history"))
        << created.error();
    EXPECT_EQ(user_version(), 12);
    EXPECT_TRUE(column_names().empty());
}

TEST_F(HistorySchema, StepFailingHalfWayUndoesTheStepsBeforeIt) {
    // SQLite allows 2000 columns: steps 13 to 15 fit, step 16 does not.
    std::string columns;
    // 17 real columns and 1980 extra ones make 1997. Three more steps bring the table to exactly
    // 2000, and the fourth would be column 2001.
    for (std::size_t i = 0; i < 17; ++i) {
        columns += fmt::format("{} {}, ", kHistoryColumns[i].name, kHistoryColumns[i].declaration);
    }
    for (int i = 0; i < 1980; ++i) {
        // The loop above leaves a trailing comma, so the first extra column must not bring one of
        // its own.
        columns += fmt::format("{}extra_{} TEXT", i == 0 ? "" : ", ", i);
    }
    execute(fmt::format("CREATE TABLE transcription_history ({})", columns));
    execute("PRAGMA user_version = 12");
    const auto before = column_names().size();
    auto created = HistoryManager::create(services());
    ASSERT_FALSE(created.has_value());
    EXPECT_TRUE(
        created.error().starts_with("Failed to apply history schema step 16: too many columns on "))
        << created.error();
    EXPECT_EQ(user_version(), 12);
    // Steps 13 to 15 succeeded before step 16 failed. An unchanged count shows that they were
    // undone with it, so that version 12 still describes the table.
    EXPECT_EQ(column_names().size(), before);
}

// The stored version decides what a start does with the file: older ones are brought up to
// date, damaged ones set aside, and those of a newer version left byte for byte as they are
// while every history operation says why it cannot run.
TEST_F(HistorySchema, StartFollowsTheStoredVersion) {
    enum class Outcome { Current, SetAside, LeftAlone };
    struct Case {
        std::string name;
        // Kept as a function because the folder is cleared at the start of each case. A file
        // written while the table of cases is being built would be gone by then.
        std::function<void()> write;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"older", [&] { write_file_at(12, 12); }, Outcome::Current},
        {"current", [&] { write_file_at(45, 45); }, Outcome::Current},
        {"one step newer", [&] { write_file_at(45, 46); }, Outcome::LeftAlone},
        {"far newer, with a column of its own",
         [&] {
             write_file_at(45, 999);
             execute("ALTER TABLE transcription_history ADD COLUMN mood TEXT");
         },
         Outcome::LeftAlone},
        {"damaged", [&] { test_support::write_file(db_path(), std::string(4096, 'x')); },
         Outcome::SetAside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remove_history_files();
        // remove_history_files deletes this folder as well, and write_recording below puts a file
        // into it.
        std::filesystem::create_directories(recordings_dir());
        c.write();
        write_recording("older.wav");
        const std::string before = read_file(db_path());
        auto created = HistoryManager::create(services());
        // Creation succeeds even for a newer file. The refusal comes from the single operations,
        // which are therefore called before the outcomes are told apart.
        ASSERT_TRUE(created.has_value()) << created.error();
        // Read before the save, so the page shows what the start left in the file and not the new
        // entry.
        const auto page = created->get_history_entries_page(0, 10);
        const auto saved = created->save_entry({.transcription_text = "new words"});
        std::size_t files = 0;  // the database and what SQLite or a recovery put beside it
        for (const auto& item : std::filesystem::directory_iterator(data_dir())) {
            files += item.path().filename().string().starts_with("history.db") ? 1 : 0;
        }
        // Both a read and a write must be refused with the same message, and neither may touch the
        // file, not even by leaving a journal beside it.
        if (c.outcome == Outcome::LeftAlone) {
            ASSERT_FALSE(page.has_value());
            EXPECT_EQ(page.error(), kNewerHistoryError);
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error(), kNewerHistoryError);
            EXPECT_EQ(read_file(db_path()), before);
            EXPECT_EQ(files, 1u) << "no journal, no copy beside the file";
            continue;
        }
        ASSERT_TRUE(page.has_value()) << page.error();
        EXPECT_TRUE(saved.has_value()) << saved.error();
        EXPECT_EQ(user_version(), 45);
        // A file that was brought up to date still has its one row. After a damaged one was set
        // aside, the history starts empty.
        const std::size_t kept = c.outcome == Outcome::Current ? 1 : 0;
        EXPECT_EQ(page->entries.size(), kept);
        // Two files after damage: the fresh database and the old one kept beside it. The count is
        // taken while the manager still exists, so a journal left open would show up as well.
        EXPECT_EQ(files, c.outcome == Outcome::SetAside ? 2u : 1u);
    }
}

// Runs the same three situations through the real program, each start being a process of its own,
// and then inspects the file from outside.
TEST_F(HistorySchema, WimDaxAdoptsCompletesAndKeepsNewerFilesOnStart) {
    // The checks are EXPECT rather than ASSERT because ASSERT returns without a value, which a
    // lambda returning `run` does not allow.
    const auto start = [] {
        auto run = test::run_until_ready({WIM_DAX_BINARY}, test::kAppStartedLine);
        EXPECT_TRUE(run.ready) << run.output;
        EXPECT_EQ(run.exit_code, 0) << run.output;
        return run;
    };
    write_file_at(12, 0, StepLog::Recorded);
    write_recording("older.wav");
    const auto adopted = start();
    EXPECT_NE(adopted.output.find(fmt::format("{}12", kConverted)), std::string::npos);
    EXPECT_EQ(user_version(), 45);
    EXPECT_EQ(column_names(), expected_columns());
    EXPECT_EQ(text_column(1, "transcription_text"), "kept words");

    std::filesystem::remove(db_path());
    write_drifted_file();
    start();
    EXPECT_EQ(user_version(), 45);
    EXPECT_EQ(text_column(1, "tts_engine"), "espeak");

    std::filesystem::remove(db_path());
    write_file_at(45, 46);
    const std::string before = read_file(db_path());
    const auto newer = start();
    // The program still starts and exits with 0 on a newer file; history alone is switched off,
    // and the bytes stay the same.
    EXPECT_NE(newer.output.find("is of a newer version; history is off"), std::string::npos)
        << newer.output;
    EXPECT_EQ(read_file(db_path()), before);
}

}  // namespace
}  // namespace wim_dax::history
