#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "correction_tracker/correction_store.h"
#include "correction_tracker/unix_time.h"
#include "platform/sqlite/sqlite.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::correction_tracker {
namespace {

namespace fs = std::filesystem;
using wim_dax::test::LogCapture;

// The table as the first release wrote it, before the three added columns.
constexpr std::string_view kVersionOneTable =
    "CREATE TABLE auto_corrections (id INTEGER PRIMARY KEY AUTOINCREMENT, original TEXT NOT "
    "NULL, corrected TEXT NOT NULL, frequency INTEGER NOT NULL DEFAULT 1, confidence REAL NOT "
    "NULL DEFAULT 0.5, source_app TEXT, first_seen INTEGER NOT NULL, last_seen INTEGER NOT "
    "NULL, is_active BOOLEAN NOT NULL DEFAULT 1, user_approved BOOLEAN NOT NULL DEFAULT 0, "
    "UNIQUE(original, corrected) ON CONFLICT REPLACE);";

class CorrectionsDatabase : public ::testing::Test {
protected:
    CorrectionsDatabase() { fs::create_directories(dir_); }

    sqlite::Connection connect() { return std::move(*sqlite::Connection::open(db_)); }

    std::int64_t version() {
        auto connection = connect();
        return (*connection.query_row("PRAGMA user_version"))->column_int64(0);
    }

    std::vector<std::string> columns() {
        auto connection = connect();
        auto statement =
            *connection.prepare("SELECT name FROM pragma_table_info('auto_corrections')");
        std::vector<std::string> names;
        while (*statement.step()) {
            names.push_back(statement.column_text(0));
        }
        return names;
    }

    // Files in the folder whose names begin with `prefix`.
    std::vector<std::string> files_starting(std::string_view prefix) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(prefix)) {
                names.push_back(name);
            }
        }
        std::ranges::sort(names);
        return names;
    }

    void write_version_one(std::string_view extra_sql = "") {
        auto connection = connect();
        ASSERT_TRUE(connection.execute_batch(std::string(kVersionOneTable)).has_value());
        ASSERT_TRUE(connection.execute_batch(std::string(extra_sql)).has_value());
        ASSERT_TRUE(connection
                        .execute("INSERT INTO auto_corrections (original, corrected, frequency, "
                                 "confidence, source_app, first_seen, last_seen) VALUES ('teh', "
                                 "'the', 4, 0.9, 'org.gnome.gedit', 10, 20)")
                        .has_value());
        ASSERT_TRUE(connection.execute_batch("PRAGMA user_version = 1;").has_value());
    }

    wim_dax::test::TempHome home_;
    fs::path dir_ = home_.data_dir() / "wim-dax";
    fs::path db_ = dir_ / "corrections.db";
};

TEST_F(CorrectionsDatabase, ANewFileIsCreatedAtTheLatestVersionWithItsColumnsAndPairRule) {
    LogCapture logs;
    ASSERT_TRUE(CorrectionStore::open(dir_).has_value());
    EXPECT_EQ(version(), 4);
    EXPECT_EQ(columns(), (std::vector<std::string>{
                             "id", "original", "corrected", "frequency", "confidence", "source_app",
                             "first_seen", "last_seen", "is_active", "user_approved", "exact_only",
                             "source_kind", "disabled_bundle_ids"}));
    EXPECT_EQ(logs.count(log::Level::Info, "Corrections database migrated from version 0 to 4"),
              1u);

    auto connection = connect();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(connection
                        .execute("INSERT INTO auto_corrections (original, corrected, first_seen, "
                                 "last_seen) VALUES ('teh', 'the', 1, 1)")
                        .has_value());
    }
    EXPECT_EQ((*connection.query_row("SELECT COUNT(*) FROM auto_corrections"))->column_int64(0), 1);
}

TEST_F(CorrectionsDatabase, TheNextOpenFindsTheLatestVersionAndLeavesRowsAlone) {
    ASSERT_TRUE(CorrectionStore::open(dir_).has_value());
    ASSERT_TRUE(connect()
                    .execute("INSERT INTO auto_corrections (original, corrected, first_seen, "
                             "last_seen) VALUES ('teh', 'the', 1, 1)")
                    .has_value());
    LogCapture logs;
    ASSERT_TRUE(CorrectionStore::open(dir_).has_value());
    EXPECT_EQ(logs.count(log::Level::Debug, "Corrections database already at latest version 4"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Info, "migrated from version"), 0u);
    auto connection = connect();
    EXPECT_EQ((*connection.query_row("SELECT COUNT(*) FROM auto_corrections"))->column_int64(0), 1);
}

TEST_F(CorrectionsDatabase, AVersionOneFileIsUpgradedAndItsRowsTakeTheNewDefaults) {
    write_version_one();
    LogCapture logs;
    ASSERT_TRUE(CorrectionStore::open(dir_).has_value());
    EXPECT_EQ(version(), 4);
    EXPECT_EQ(logs.count(log::Level::Info, "Corrections database migrated from version 1 to 4"),
              1u);
    auto connection = connect();
    auto row = *connection.query_row(
        "SELECT exact_only, source_kind, disabled_bundle_ids, frequency FROM auto_corrections");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->column_int64(0), 0);
    EXPECT_EQ(row->column_text(1), "auto_learned");
    EXPECT_EQ(row->column_text(2), "[]");
    EXPECT_EQ(row->column_int64(3), 4);
}

TEST_F(CorrectionsDatabase, AStepFailingHalfWayKeepsTheOldVersionAndSchema) {
    // Steps 2 and 3 would pass; step 4 meets a column that is already there.
    write_version_one(
        "ALTER TABLE auto_corrections ADD COLUMN disabled_bundle_ids TEXT NOT NULL DEFAULT '[]';");
    const auto opened = CorrectionStore::open(dir_);
    ASSERT_FALSE(opened.has_value());
    EXPECT_NE(opened.error().find("duplicate column name: disabled_bundle_ids"), std::string::npos)
        << opened.error();
    EXPECT_EQ(version(), 1);
    const auto names = columns();
    EXPECT_EQ(std::ranges::count(names, "exact_only"), 0);
    EXPECT_EQ(std::ranges::count(names, "source_kind"), 0);
    EXPECT_TRUE(files_starting("corrections.db.incompatible").empty());
}

std::string random_bytes(std::size_t size) {
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator() & 0xff);
    }
    return bytes;
}

struct UnusableCase {
    const char* name;
    const char* reason;
    bool random_file;
};

class UnusableDatabase : public CorrectionsDatabase,
                         public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableDatabase, IsBackedUpAndReplacedByAFreshFile) {
    // Another connection in WAL mode keeps the side files beside the too-new file.
    std::optional<sqlite::Connection> holder;
    if (GetParam().random_file) {
        wim_dax::test::write_file(db_, random_bytes(8192));
    } else {
        holder = connect();
        ASSERT_TRUE(holder
                        ->execute_batch("PRAGMA journal_mode = WAL; CREATE TABLE t (x); "
                                        "INSERT INTO t VALUES (1); PRAGMA user_version = 5;")
                        .has_value());
        ASSERT_TRUE(fs::exists(db_.string() + "-wal"));
        ASSERT_TRUE(fs::exists(db_.string() + "-shm"));
    }
    const std::string original = wim_dax::test::read_file(db_);
    const std::string wal = holder ? wim_dax::test::read_file(db_.string() + "-wal") : "";

    LogCapture logs;
    const std::int64_t before = unix_now_secs();
    ASSERT_TRUE(CorrectionStore::open(dir_).has_value());
    const std::int64_t after = unix_now_secs();

    const std::string prefix =
        std::string("corrections.db.incompatible-") + GetParam().reason + "-";
    const auto backups = files_starting(prefix);
    ASSERT_EQ(backups.size(), holder ? 3u : 1u) << ::testing::PrintToString(backups);
    const std::string backup = backups[0];
    ASSERT_TRUE(backup.ends_with(".bak")) << backup;
    const std::int64_t secs = std::stoll(backup.substr(prefix.size()));
    EXPECT_GE(secs, before);
    EXPECT_LE(secs, after);
    EXPECT_EQ(wim_dax::test::read_file(dir_ / backup), original);
    if (holder) {
        EXPECT_EQ(backups[1], backup + "-shm");
        EXPECT_EQ(backups[2], backup + "-wal");
        EXPECT_EQ(wim_dax::test::read_file(dir_ / (backup + "-wal")), wal);
        EXPECT_FALSE(fs::exists(db_.string() + "-wal"));
        EXPECT_FALSE(fs::exists(db_.string() + "-shm"));
    }
    EXPECT_EQ(version(), 4);
    EXPECT_EQ(logs.count(log::Level::Warn, std::string("Corrections database is unusable (") +
                                               GetParam().reason + ")"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Warn, "Backed up incompatible corrections database to '"), 1u);
}

INSTANTIATE_TEST_SUITE_P(CorrectionsDatabase, UnusableDatabase,
                         ::testing::Values(UnusableCase{"TooFarAhead", "too-far-ahead", false},
                                           UnusableCase{"Corrupt", "corrupt", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorrectionsDatabase, ABackupThatCannotBeWrittenFailsAndLeavesTheDamagedFile) {
    wim_dax::test::write_file(db_, random_bytes(4096));
    // Folders under the backup names of the next seconds make the copy fail, as a folder
    // refusing writes would for a user other than root.
    const std::int64_t now = unix_now_secs();
    for (std::int64_t s = now; s < now + 5; ++s) {
        fs::create_directories(
            dir_ / ("corrections.db.incompatible-corrupt-" + std::to_string(s) + ".bak"));
    }
    const auto opened = CorrectionStore::open(dir_);
    ASSERT_FALSE(opened.has_value());
    const std::string expected_start =
        "Failed to back up incompatible corrections database: copy '" + db_.string() + "' to '" +
        (dir_ / "corrections.db.incompatible-corrupt-").string();
    EXPECT_TRUE(opened.error().starts_with(expected_start)) << opened.error();
    EXPECT_EQ(wim_dax::test::read_file(db_), random_bytes(4096));
}

TEST_F(CorrectionsDatabase, AMissingFolderFailsWithTheDatabaseErrorAndCreatesNothing) {
    const fs::path missing = dir_ / "not-there";
    const auto opened = CorrectionStore::open(missing);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "unable to open database file (No such file or directory)");
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace wim_dax::correction_tracker
