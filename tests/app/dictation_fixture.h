#pragma once

// What a dictation of the running program needs and leaves: the recorded voice played into the
// test's PulseAudio sink, and the rows stored in the history database.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sqlite/sqlite.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/microphone_playback.h"
#include "support/process.h"
#include "support/pulse_daemon.h"
#include "support/speech_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::test {

// A reading of 17 words, too long to pass unrefined: "had he married a more amiable woman he
// might have been made still more respectable ...".
inline constexpr const char* kLongReading =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0920.wav";

// A home of the test's own without a session bus, with dictation's debug lines on the console
// and a PulseAudio daemon whose sink plays into the microphone.
struct DictationHome {
    DictationHome() {
        home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        home.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug");
        pulse.emplace(home);
    }
    std::filesystem::path data_dir() const { return home.data_dir() / "com.tavrolin.wimdax"; }

    TempHome home;
    std::optional<PulseDaemon> pulse;
};

// Dictation by the offline recogniser and the local API on `port`, with `token` as an older
// settings store held it (the program moves it into its secret store).
inline void write_local_api_settings(const DictationHome& home, std::uint16_t port,
                                     const std::string& token) {
    write_settings_store(home.data_dir(), [&](nlohmann::json& s) {
        offline_dictation(s);
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = token;
    });
}

// Plays the recording into the sink "test", whose monitor is the default source.
inline ProcessResult play_go_forward() {
    return run_process(microphone_raw_playback(kGoForwardRecording));
}
inline ProcessResult play_long_reading() {
    return run_process(microphone_playback(kLongReading));
}

// The `nth` dictation of `app` started and stopped by signal while the recorded voice plays,
// until it is saved.
inline void dictate_by_signal(BackgroundProcess& app, std::size_t nth = 1) {
    using namespace std::chrono_literals;
    app.send_signal(SIGUSR2);
    ASSERT_TRUE(app.wait_for_output("Recording started in", 60s, nth)) << app.output();
    const auto played = play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);  // the tail through the capture path
    app.send_signal(SIGUSR2);
    ASSERT_TRUE(
        app.wait_for_output("Saved transcription to history (id=" + std::to_string(nth) + ")", 60s))
        << app.output();
}

struct HistoryRow {
    std::string transcription_text;
    std::optional<std::string> pasted_text;
    std::string file_name;
    std::optional<std::string> post_processed_text;
    std::optional<std::string> delivery_note;
    std::optional<std::string> post_process_error;
};

inline std::optional<std::string> nullable_text(sqlite::Statement& row, int column) {
    if (row.column_type(column) == sqlite::StorageClass::Null)
        return std::nullopt;
    return row.column_text(column);
}

inline std::vector<HistoryRow> history_rows(const std::filesystem::path& db) {
    std::vector<HistoryRow> rows;
    auto connection = sqlite::Connection::open(db);
    EXPECT_TRUE(connection) << connection.error().message;
    auto row = connection->prepare(
        "SELECT transcription_text, pasted_text, file_name, post_processed_text, delivery_note, "
        "post_process_error FROM transcription_history ORDER BY id");
    EXPECT_TRUE(row) << row.error().message;
    while (row && row->step().value_or(false)) {
        rows.push_back({row->column_text(0), nullable_text(*row, 1), row->column_text(2),
                        nullable_text(*row, 3), nullable_text(*row, 4), nullable_text(*row, 5)});
    }
    return rows;
}

struct FieldSnapshotColumns {
    std::string status;
    std::optional<std::string> text;
};

// The first entry's snapshot columns once its watch has written them; none when it did not
// within a minute (the watch looks for half a minute).
inline std::optional<FieldSnapshotColumns> final_field_snapshot(const std::filesystem::path& db) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto connection = sqlite::Connection::open(db);
        EXPECT_TRUE(connection) << connection.error().message;
        auto row = connection->query_row(
            "SELECT field_snapshot_status, field_snapshot_text FROM transcription_history "
            "WHERE id = 1");
        if (row && *row && (**row).column_text(0) != "pending")
            return FieldSnapshotColumns{(**row).column_text(0), nullable_text(**row, 1)};
        std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
}

}  // namespace wim_dax::test
