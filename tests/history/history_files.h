#pragma once

// A history's files as tests set them up and inspect them: rows written and read straight
// through SQLite, and recordings in the recordings folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sqlite/sqlite.h"
#include "support/file_bytes.h"

namespace wim_dax::history::test_support {

using Column = std::pair<std::string, sqlite::Value>;

class HistoryFiles {
public:
    // `data_dir` gives the data folder; `ready_database` makes `history.db` before a row is
    // written.
    HistoryFiles(std::function<std::filesystem::path()> data_dir,
                 std::function<void()> ready_database)
        : data_dir_(std::move(data_dir)), ready_database_(std::move(ready_database)) {}

    std::filesystem::path data_dir() const { return data_dir_(); }
    std::filesystem::path db_path() const { return data_dir() / "history.db"; }
    std::filesystem::path recordings_dir() const { return data_dir() / "recordings"; }

    // Inserts a row; file_name, timestamp, title and transcription_text get defaults unless
    // given. With `with_recording` a WAV file of one second is written for it.
    std::int64_t insert_row(const std::vector<Column>& columns, bool with_recording = true);
    void write_recording(const std::string& file_name, std::size_t samples = 16000) const;

    sqlite::Connection connect() const;
    std::optional<std::string> text_column(std::int64_t id, const std::string& column) const;
    std::optional<std::int64_t> integer_column(std::int64_t id, const std::string& column) const;
    std::int64_t row_count() const;
    int user_version() const;
    // "name TYPE" of each column of the table, in table order.
    std::vector<std::string> column_names() const;
    template <typename T>
    std::optional<T> column(std::int64_t id, const std::string& name) const;
    void execute(const std::string& sql) const;

private:
    std::function<std::filesystem::path()> data_dir_;
    std::function<void()> ready_database_;
    int next_file_ = 0;
};

// "name TYPE" of each column as a new database has them.
std::vector<std::string> expected_columns();

using test::read_file;
using test::write_file;

}  // namespace wim_dax::history::test_support
