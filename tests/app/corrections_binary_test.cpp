// The corrections database of the running program: created or set aside at start-up, and its
// corrections applied to a dictation signalled to the program.
#include <csignal>

#include <gtest/gtest.h>

#include "correction_tracker/correction_store.h"
#include "dictation_fixture.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/pulse_daemon.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Reads the schema number that SQLite keeps in the database header. The connection is local and
// closes on return, so it is gone before the next start of the program opens the file.
std::int64_t user_version(const fs::path& db) {
    auto connection = sqlite::Connection::open(db);
    return (*connection->query_row("PRAGMA user_version"))->column_int64(0);
}

// Tests put files into data_dir_, let run_app take the program through one whole life, and then
// inspect the files it left. By that time the program has exited, so nothing writes to them any
// more.
class RunningAppCorrections : public ::testing::Test {
protected:
    RunningAppCorrections() {
        // No socket exists at this path, so the program cannot reach the session bus of the
        // machine that runs the tests. It has to be set before the program starts, since a process
        // takes its environment at launch.
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        // Made up front so that a test can place databases and settings there before the first
        // start.
        fs::create_directories(data_dir_);
    }

    // Starts the program headless, lets `during` act on it, and stops it.
    void run_app(const std::function<void(test::BackgroundProcess&)>& during = {}) {
        test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
        ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 20s)) << app.output();
        // A fatal assertion inside `during` returns from that function only, so the program is
        // still signalled and waited for below.
        if (during) {
            during(app);
        }
        app.send_signal(SIGTERM);
        // Exit code 0 shows that the program handled SIGTERM and ended by itself rather than being
        // killed by it.
        EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
    }

    test::TempHome home_;
    fs::path data_dir_ = home_.data_dir() / "com.tavrolin.wimdax";
    fs::path db_ = data_dir_ / "corrections.db";
};

TEST_F(RunningAppCorrections, CorrectionsDatabaseIsCreatedAndATooNewOneSetAside) {
    run_app();
    EXPECT_EQ(user_version(db_), 4);

    // Marks the file one version beyond the 4 that the program writes. The temporary connection
    // closes at the end of the statement, before the second start.
    ASSERT_TRUE(
        sqlite::Connection::open(db_)->execute_batch("PRAGMA user_version = 5;").has_value());
    run_app();
    EXPECT_EQ(user_version(db_), 4);
    std::vector<std::string> backups;
    for (const auto& entry : fs::directory_iterator(data_dir_)) {
        const std::string name = entry.path().filename().string();
        // The middle of the backup's name varies, so only its prefix and suffix are compared.
        if (name.starts_with("corrections.db.incompatible-too-far-ahead-") &&
            name.ends_with(".bak")) {
            backups.push_back(name);
        }
    }
    ASSERT_EQ(backups.size(), 1u);
    // The backup still says 5: the newer file was kept, not converted down, while a new version 4
    // database took its place.
    EXPECT_EQ(user_version(data_dir_ / backups[0]), 5);
}

TEST_F(RunningAppCorrections, CorrectionMergeReachesASignalledDictation) {
    home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug");
    test::PulseDaemon pulse(home_);
    if (!pulse.ready())
        GTEST_SKIP() << pulse.failure();
    test::write_settings_store(data_dir_, test::offline_dictation);
    // Three kinds of correction are seeded before the start: one entered by hand, one observed
    // with confidence 0.9, and one entered by hand but switched off.
    const auto store = correction_tracker::CorrectionStore::open(data_dir_);
    ASSERT_TRUE(store.has_value()) << store.error();
    ASSERT_TRUE((*store)->upsert_manual_correction("meters", "metres", false, 1).has_value());
    ASSERT_TRUE((*store)
                    ->record_observed_correction("forward", "forwards", 0.9, "gedit", 1, 1)
                    .has_value());
    ASSERT_TRUE((*store)->upsert_manual_correction("ten", "10", false, 1).has_value());
    const auto listed = (*store)->list_corrections();
    ASSERT_TRUE(listed.has_value());
    // Toggling goes by id, so the row just added is first looked up in the list by its original
    // word.
    const auto ten =
        std::ranges::find(*listed, "ten", &correction_tracker::StoredCorrection::original);
    ASSERT_TRUE((*store)->toggle_correction(ten->id, false).has_value());

    run_app([](test::BackgroundProcess& app) {
        // The first SIGUSR2 starts the recording and the second one ends it. Playing only after
        // the start message keeps the beginning of the speech from being lost.
        app.send_signal(SIGUSR2);
        ASSERT_TRUE(app.wait_for_output("Recording started in", test::kLogWait)) << app.output();
        const auto played = test::play_go_forward();
        ASSERT_EQ(played.exit_code, 0) << played.output;
        // Leaves the end of the played audio time to arrive in the recording before it is stopped.
        std::this_thread::sleep_for(300ms);
        app.send_signal(SIGUSR2);
        // Waited for because run_app sends SIGTERM as soon as this function returns. The home is
        // new, so the first saved row has id 1.
        ASSERT_TRUE(app.wait_for_output("Saved transcription to history (id=1)", test::kLogWait))
            << app.output();
    });

    auto connection = sqlite::Connection::open(data_dir_ / "history.db");
    auto row = connection->query_row(
        "SELECT transcription_text, dictionary_hits FROM transcription_history WHERE id = 1");
    // Two layers are checked: the query ran, and it found a row.
    ASSERT_TRUE(row.has_value() && row->has_value());
    const std::string text = (*row)->column_text(0);
    const auto hits = nlohmann::json::parse((*row)->column_text(1));
    // The hits hold the corrected spellings, so the two active corrections appear as "metres" and
    // "forwards" whatever their source, and the one switched off must be missing.
    EXPECT_NE(std::ranges::find(hits, "metres"), hits.end()) << hits.dump() << " " << text;
    EXPECT_NE(std::ranges::find(hits, "forwards"), hits.end()) << hits.dump() << " " << text;
    EXPECT_EQ(std::ranges::find(hits, "10"), hits.end()) << hits.dump();
    EXPECT_EQ(text, test::kGoForwardText);  // the recognised words, before the dictionary
}

}  // namespace
}  // namespace wim_dax::app
