// The running wim_dax binary over a history.db that a newer version wrote: it starts, the
// History page's load and a dictation's save say why they cannot use the file, and the file
// keeps every byte.
#include <csignal>
#include <thread>

#include "app/dictation_fixture.h"
#include "app/test_bridge/running_app_session.h"
#include "history/history_manager.h"
#include "support/file_bytes.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using HistoryNewerBinaryPulse = test_bridge::PulseAppSession;

// A table of the newer version's own shape, with a row, at schema version 999.
void write_newer_history(const fs::path& db) {
    auto connection = sqlite::Connection::open(db);
    ASSERT_TRUE(connection.has_value()) << connection.error().message;
    const auto written = connection->execute_batch(
        "CREATE TABLE transcription_history (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "file_name TEXT NOT NULL, timestamp INTEGER NOT NULL, transcription_text TEXT NOT NULL, "
        "later_feature TEXT);"
        "INSERT INTO transcription_history (file_name, timestamp, transcription_text, "
        "later_feature) VALUES ('wim-dax-1700000000.wav', 1700000000, 'kept words', 'x');"
        "PRAGMA user_version = 999;");
    ASSERT_TRUE(written.has_value()) << written.error().message;
}

// Names in the data folder that begin with "history.db".
std::vector<std::string> history_files(const fs::path& data_dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data_dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("history.db")) {
            names.push_back(name);
        }
    }
    return names;
}

TEST_F(HistoryNewerBinaryPulse, ANewerDatabaseIsLeftAsItIsWhileTheAppAndDictationRun) {
    const fs::path data_dir = home_.data_dir() / "com.tavrolin.wimdax";
    test::write_settings_store(data_dir, test::offline_dictation);
    ASSERT_NO_FATAL_FAILURE(write_newer_history(data_dir / "history.db"));
    const std::string before = test::read_file(data_dir / "history.db");
    ASSERT_NO_FATAL_FAILURE(start());

    const auto page = invoke(1, "get_history_entries_page", {{"offset", 0}, {"limit", 50}});
    EXPECT_EQ(page["status"], "error") << page.dump();
    EXPECT_EQ(page["error"], history::kNewerHistoryError) << page.dump();

    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->printed("Recording started in", 10s, 1)) << app_->output();
    const auto played = test::play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);
    app_->send_signal(SIGUSR2);
    const auto failed = next_event("history-save-failed", 30s);
    ASSERT_TRUE(failed) << app_->output();
    EXPECT_EQ(*failed, history::kNewerHistoryError);
    EXPECT_TRUE(app_->printed("Failed to paste transcription: There is no display", 5s, 1))
        << "the dictation went on to deliver its text\n"
        << app_->output();

    EXPECT_EQ(app_->quit(), 0) << app_->output();
    EXPECT_EQ(test::read_file(data_dir / "history.db"), before);
    EXPECT_EQ(history_files(data_dir), std::vector<std::string>{"history.db"});
}

}  // namespace
}  // namespace wim_dax::app
