#pragma once

// A temporary data folder with real settings, an event recorder and a history manager over a
// real `history.db`, plus helpers that write rows and recordings directly.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "history/history_manager.h"
#include "platform/secrets/memory_secret_store.h"
#include "platform/sqlite/sqlite.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::history::test_support {

using Column = std::pair<std::string, sqlite::Value>;

class HistoryTest : public ::testing::Test {
protected:
    HistoryTest();

    std::filesystem::path data_dir() const;
    std::filesystem::path db_path() const { return data_dir() / "history.db"; }
    std::filesystem::path recordings_dir() const { return data_dir() / "recordings"; }

    // The manager, created on first use with the services below.
    HistoryManager& manager();
    HistoryServices& services() { return services_; }

    void change_settings(const std::function<void(settings::AppSettings&)>& change);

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

    test::TempHome home_;
    test::EventRecorder events_;
    std::shared_ptr<secrets::MemorySecretStore> secrets_ =
        std::make_shared<secrets::MemorySecretStore>();
    settings::SettingsService settings_;
    HistoryServices services_;
    std::optional<HistoryManager> manager_;
    int next_file_ = 0;
};

// "name TYPE" of each column as a new database has them.
std::vector<std::string> expected_columns();

// Seconds since the epoch of a UTC calendar time.
std::int64_t utc_seconds(int year, int month, int day, int hour, int minute, int second);

using test::read_file;
using test::write_file;

}  // namespace wim_dax::history::test_support
