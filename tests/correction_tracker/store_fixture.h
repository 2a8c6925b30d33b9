/*
 * Gives tests of the correction store a database in a temporary home and direct access to its
 * auto_corrections table. The insert, look-up and count helpers each open a connection of their
 * own, run one statement and drop the connection, so they report what is in the file and not what
 * the store object keeps in memory. They need the table to exist, so the store has to be opened
 * first; the test fixture does that while it is constructed.
 */
#pragma once

// A corrections store in a fresh data folder, with rows written and read back through a
// connection of the test's own, so that each case sees exactly what the file holds.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "correction_tracker/correction_store.h"
#include "platform/sqlite/sqlite.h"
#include "support/temp_home.h"

namespace wim_dax::correction_tracker::test {

// One table row without its id, which insert_row returns instead. The defaults form a complete,
// active row, so a test only sets the fields it is about.
struct Row {
    std::string original;
    std::string corrected;
    std::int64_t frequency = 1;
    double confidence = 0.5;
    std::optional<std::string> source_app;
    std::int64_t first_seen = 100;
    std::int64_t last_seen = 100;
    bool is_active = true;
    bool user_approved = false;
    bool exact_only = false;
    std::string source_kind = "auto_learned";
    std::string disabled_bundle_ids = "[]";
};

inline sqlite::Connection connect_to(const std::filesystem::path& db_path) {
    return std::move(*sqlite::Connection::open(db_path));
}

// Writes every column of the row; answers its id.
inline std::int64_t insert_row(const std::filesystem::path& db_path, const Row& row) {
    auto connection = connect_to(db_path);
    // The values are bound by position and must stay in the order of the column list. Flags are
    // widened to integers because SQLite has no boolean type, and an absent source_app is stored
    // as NULL.
    auto ran = connection.execute(
        "INSERT INTO auto_corrections (original, corrected, frequency, confidence, "
        "source_app, first_seen, last_seen, is_active, user_approved, exact_only, "
        "source_kind, disabled_bundle_ids) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
        "?11, ?12)",
        {std::string_view(row.original), std::string_view(row.corrected), row.frequency,
         row.confidence, sqlite::text_or_null(row.source_app), row.first_seen, row.last_seen,
         std::int64_t{row.is_active}, std::int64_t{row.user_approved}, std::int64_t{row.exact_only},
         std::string_view(row.source_kind), std::string_view(row.disabled_bundle_ids)});
    EXPECT_TRUE(ran.has_value()) << (ran ? "" : ran.error().message);
    // SQLite keeps the last row id per connection, so it has to be asked of the connection that
    // ran the insert.
    return connection.last_insert_rowid();
}

// The row holding the pair, as stored; none when there is no such row.
inline std::optional<Row> stored_row(const std::filesystem::path& db_path,
                                     const std::string& original, const std::string& corrected) {
    auto connection = connect_to(db_path);
    auto row = connection.query_row(
        "SELECT frequency, confidence, source_app, first_seen, last_seen, is_active, "
        "user_approved, exact_only, source_kind, disabled_bundle_ids FROM auto_corrections "
        "WHERE original = ?1 AND corrected = ?2",
        {std::string_view(original), std::string_view(corrected)});
    // The outer layer is the outcome of the query, the inner one whether a row matched. Both give
    // an empty result, so a failed query looks the same to the caller as a missing row.
    if (!row || !*row) {
        return std::nullopt;
    }
    const auto& s = **row;
    Row out{.original = original, .corrected = corrected};
    out.frequency = s.column_int64(0);
    out.confidence = s.column_double(1);
    // Testing for NULL first keeps an absent app apart from an empty name.
    if (s.column_type(2) != sqlite::StorageClass::Null) {
        out.source_app = s.column_text(2);
    }
    out.first_seen = s.column_int64(3);
    out.last_seen = s.column_int64(4);
    out.is_active = s.column_int64(5) != 0;
    out.user_approved = s.column_int64(6) != 0;
    out.exact_only = s.column_int64(7) != 0;
    out.source_kind = s.column_text(8);
    out.disabled_bundle_ids = s.column_text(9);
    return out;
}

inline std::int64_t count_rows(const std::filesystem::path& db_path) {
    auto connection = connect_to(db_path);
    // COUNT yields one row even for an empty table, which therefore counts as 0.
    return (*connection.query_row("SELECT COUNT(*) FROM auto_corrections"))->column_int64(0);
}

// Opens the store in the folder, creating both.
inline std::shared_ptr<CorrectionStore> open_store(const std::filesystem::path& data_dir) {
    std::filesystem::create_directories(data_dir);
    auto opened = CorrectionStore::open(data_dir);
    // A fatal assertion can't be used in a function that returns a value, so a failed open is
    // recorded here and the caller gets a null pointer.
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error());
    return opened ? *opened : nullptr;
}

class StoreTest : public ::testing::Test {
protected:
    std::filesystem::path data_dir() const { return home_.data_dir() / "wim-dax"; }
    std::filesystem::path db_path() const { return data_dir() / "corrections.db"; }

    sqlite::Connection raw() { return connect_to(db_path()); }
    std::int64_t insert(const Row& row) { return insert_row(db_path(), row); }
    std::optional<Row> stored(const std::string& original, const std::string& corrected) {
        return stored_row(db_path(), original, corrected);
    }
    std::int64_t row_count() { return count_rows(db_path()); }

    wim_dax::test::TempHome home_;
    // Must stay declared after home_: members are initialised in order and data_dir() reads home_.
    // Destruction runs in reverse, so the fixture lets go of the store before the temporary home
    // goes away.
    std::shared_ptr<CorrectionStore> store_ = open_store(data_dir());
};

}  // namespace wim_dax::correction_tracker::test
