/*
 * Backs history tests with direct access to the database and the recordings folder, so that
 * expectations don't depend on the manager's own read paths. Each query opens its own connection
 * through connect() and closes it on return, so it sees whatever the manager has committed by
 * then. Only insert_row runs the ready_database callback; the other helpers that touch the table
 * need it to exist already. Failed checks are reported through gtest from inside the helpers.
 */
#include "history_files.h"

#include <algorithm>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "history/history_schema.h"
#include "history/recording_file.h"

namespace wim_dax::history::test_support {

// The sample count sets the length of the recording: 16000 samples make one second at the 16000 Hz
// the manager records with. A file already standing under file_name is replaced by the rename.
void HistoryFiles::write_recording(const std::string& file_name, std::size_t samples) const {
    std::filesystem::create_directories(recordings_dir());
    const std::vector<float> audio(samples, 0.25F);
    // Written as the manager writes, then moved to the wanted name.
    auto written = write_new_recording(recordings_dir(), 1, audio);
    ASSERT_TRUE(written.has_value()) << written.error();
    std::filesystem::rename(recordings_dir() / *written, recordings_dir() / file_name);
}

// Column names go into the SQL as text while values are bound, so names must be real columns of
// the table. Returns the id of the new row.
std::int64_t HistoryFiles::insert_row(const std::vector<Column>& columns, bool with_recording) {
    std::vector<Column> all(columns);
    const auto has = [&](const std::string& name) {
        return std::ranges::any_of(all, [&](const Column& c) { return c.first == name; });
    };
    // The counter moves on even when the caller names the file, so default names stay distinct
    // within one fixture: row-0.wav, row-1.wav and so on.
    std::string file_name = fmt::format("row-{}.wav", next_file_++);
    for (const auto& [name, value] : all) {
        if (name == "file_name") {
            // Copied into an owning string because write_recording needs the same name as the row.
            // The value has to be held as a string_view, otherwise std::get throws.
            file_name = std::string(std::get<std::string_view>(value));
        }
    }
    if (!has("file_name")) {
        // This view points into file_name, so that string must stay alive and unchanged until the
        // statement has run.
        all.emplace_back("file_name", std::string_view(file_name));
    }
    if (!has("timestamp")) {
        all.emplace_back("timestamp", std::int64_t{1700000000});
    }
    if (!has("title")) {
        all.emplace_back("title", "A title");
    }
    if (!has("transcription_text")) {
        all.emplace_back("transcription_text", "some words here");
    }
    // Has to come before connect(), since the INSERT needs the table to be there.
    ready_database_();
    // The recording first, as the program saves: a running program drops a row whose recording
    // is missing.
    if (with_recording) {
        write_recording(file_name);
    }
    auto connection = connect();
    std::string names;
    std::string marks;
    // Builds two parallel lists: for the columns title and saved they become "title, saved" and
    // "?1, ?2". SQLite parameters count from 1, hence i + 1 here and in the bind loop.
    for (std::size_t i = 0; i < all.size(); ++i) {
        names += fmt::format("{}{}", i == 0 ? "" : ", ", all[i].first);
        marks += fmt::format("{}?{}", i == 0 ? "" : ", ", i + 1);
    }
    auto statement = connection.prepare(
        fmt::format("INSERT INTO transcription_history ({}) VALUES ({})", names, marks));
    EXPECT_TRUE(statement.has_value()) << statement.error().message;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(statement->bind(static_cast<int>(i + 1), all[i].second).has_value());
    }
    auto ran = statement->run();
    EXPECT_TRUE(ran.has_value()) << ran.error().message;
    // SQLite keeps the last rowid per connection, so it must be asked on the connection that ran
    // the INSERT.
    return connection.last_insert_rowid();
}

sqlite::Connection HistoryFiles::connect() const {
    auto connection = sqlite::Connection::open(db_path());
    EXPECT_TRUE(connection.has_value());
    return std::move(*connection);
}

// Gives nullopt both for a row that doesn't exist and for a NULL value. The template body lives in
// this source file, so other files go through text_column and integer_column, which instantiate
// it.
template <typename T>
std::optional<T> HistoryFiles::column(std::int64_t id, const std::string& name) const {
    auto connection = connect();
    // The column name is formatted in because SQLite binds values, not identifiers.
    auto statement =
        connection.prepare(fmt::format("SELECT {} FROM transcription_history WHERE id = ?1", name));
    EXPECT_TRUE(statement.has_value()) << statement.error().message;
    (void)statement->bind_all({id});
    auto row = statement->step();
    // The order matters: a failed step and a step without a row are ruled out before the column
    // type is looked at.
    if (!row || !*row || statement->column_type(0) == sqlite::StorageClass::Null) {
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, std::string>) {
        return statement->column_text(0);
    } else {
        return statement->column_int64(0);
    }
}

std::optional<std::string> HistoryFiles::text_column(std::int64_t id,
                                                     const std::string& name) const {
    return column<std::string>(id, name);
}

std::optional<std::int64_t> HistoryFiles::integer_column(std::int64_t id,
                                                         const std::string& name) const {
    return column<std::int64_t>(id, name);
}

std::int64_t HistoryFiles::row_count() const {
    auto connection = connect();
    auto statement = connection.prepare("SELECT COUNT(*) FROM transcription_history");
    EXPECT_TRUE(statement.has_value());
    (void)statement->step();
    return statement->column_int64(0);
}

int HistoryFiles::user_version() const {
    auto connection = connect();
    auto statement = connection.prepare("PRAGMA user_version");
    (void)statement->step();
    return static_cast<int>(statement->column_int64(0));
}

std::vector<std::string> HistoryFiles::column_names() const {
    auto connection = connect();
    auto statement = connection.prepare("PRAGMA table_info(transcription_history)");
    std::vector<std::string> names;
    // An error ends the loop just as the last row does. In table_info, field 1 is the column name
    // and field 2 its type.
    while (statement->step().value_or(false)) {
        names.push_back(statement->column_text(1) + " " + statement->column_text(2));
    }
    return names;
}

std::vector<std::string> expected_columns() {
    std::vector<std::string> out;
    for (const auto& column : kHistoryColumns) {
        // PRAGMA table_info gives the type without constraints.
        const auto declaration = std::string(column.declaration);
        // Cuts at the first space, so "TEXT NOT NULL" becomes "TEXT". A declaration without a
        // space is kept whole, as find then gives npos.
        out.push_back(std::string(column.name) + " " +
                      declaration.substr(0, declaration.find(' ')));
    }
    return out;
}

void HistoryFiles::execute(const std::string& sql) const {
    auto connection = connect();
    auto done = connection.execute_batch(sql);
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(done.has_value()) << done.error().message;
}

}  // namespace wim_dax::history::test_support
