#include "app/setup.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/main_window.h"
#include "app/meetings/meeting_session.h"
#include "app/signal_handle.h"
#include "history/history_manager.h"
#include "models/external_storage_refresh.h"
#include "models/model_manager.h"
#include "platform/logging/file_log_level.h"
#include "settings/settings_service.h"
#include "settings_store_file.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Setup : public testing::Test {
protected:
    Setup() { log::file_log_level.store(4); }
    ~Setup() override {
        // What the shutdown would do: the drive watcher ends before the state it uses.
        models::stop_external_model_storage_watcher();
        app_->state().clear();
        log::file_log_level.store(4);
    }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }

    test::TempHome home_;
    test::LogCapture logs_;
    shell::AppHandle app_ = shell::App::create({});
};

TEST_F(Setup, StartsHeadlessWithTheStateItOwns) {
    ASSERT_TRUE(setup_app(app_, {}));
    EXPECT_TRUE(app_->try_state<MainWindowVisibleFlag>()->visible.load());
    EXPECT_NE(app_->try_state<settings::SettingsService>(), nullptr);
    EXPECT_NE(app_->try_state<MeetingCaptureManager>(), nullptr);
    EXPECT_NE(app_->try_state<SignalListener>(), nullptr);
    EXPECT_NE(app_->try_state<models::ModelManager>(), nullptr);
    EXPECT_NE(app_->try_state<history::HistoryManager>(), nullptr);
    EXPECT_TRUE(fs::is_regular_file(data_dir() / "history.db"));
    EXPECT_EQ(logs_.count(log::Level::Info, "Running headless"), 1u);
    EXPECT_EQ(log::file_log_level.load(), 4) << "the default log level is debug";
    EXPECT_TRUE(fs::is_directory(data_dir() / "models" / "stt"));
}

TEST_F(Setup, TheWindowStartsHiddenOnlyWhenATrayCanBringItBack) {
    const struct {
        bool settings_hidden, settings_tray, cli_hidden, cli_no_tray;
        bool visible;
        const char* decision;
    } cases[] = {
        {false, true, true, false, false,
         "should_hide=true, should_force_show=false, tray_available=true, "
         "settings.start_hidden=false, cli.start_hidden=true, settings.show_tray_icon=true, "
         "cli.no_tray=false"},
        {true, true, false, true, true,
         "should_hide=true, should_force_show=false, tray_available=false, "
         "settings.start_hidden=true, cli.start_hidden=false, settings.show_tray_icon=true, "
         "cli.no_tray=true"},
        {true, false, false, false, true,
         "should_hide=true, should_force_show=false, tray_available=false, "
         "settings.start_hidden=true, cli.start_hidden=false, settings.show_tray_icon=false, "
         "cli.no_tray=false"},
        {false, true, false, false, true,
         "should_hide=false, should_force_show=false, tray_available=true, "
         "settings.start_hidden=false, cli.start_hidden=false, settings.show_tray_icon=true, "
         "cli.no_tray=false"},
    };
    for (const auto& c : cases) {
        test::TempHome home;
        test::LogCapture logs;
        auto app = shell::App::create({});
        test::write_settings_store(home.data_dir() / "com.tavrolin.wimdax",
                                   [&](nlohmann::json& value) {
                                       value["start_hidden"] = c.settings_hidden;
                                       value["show_tray_icon"] = c.settings_tray;
                                   });

        ASSERT_TRUE(setup_app(app, {.start_hidden = c.cli_hidden, .no_tray = c.cli_no_tray}));
        EXPECT_EQ(app->try_state<MainWindowVisibleFlag>()->visible.load(), c.visible) << c.decision;
        EXPECT_EQ(logs.count(log::Level::Info,
                             std::string("Startup main window decision: ") + c.decision),
                  1u);
        app->state().clear();
    }
}

TEST_F(Setup, TheFileLevelFollowsTheSettingsUnlessDebugging) {
    test::write_settings_store(data_dir(),
                               [](nlohmann::json& value) { value["log_level"] = "warn"; });
    ASSERT_TRUE(setup_app(app_, {}));
    EXPECT_EQ(log::file_log_level.load(), 2);
    app_->state().clear();
    ASSERT_TRUE(setup_app(app_, {.debug = true}));
    EXPECT_EQ(log::file_log_level.load(), 5);

    const struct {
        settings::LogLevel level;
        std::uint8_t filter;
    } cases[] = {{settings::LogLevel::Trace, 5},
                 {settings::LogLevel::Debug, 4},
                 {settings::LogLevel::Info, 3},
                 {settings::LogLevel::Warn, 2},
                 {settings::LogLevel::Error, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(file_log_filter_for(c.level, false), c.filter);
        EXPECT_EQ(file_log_filter_for(c.level, true), 5);
    }
}

TEST_F(Setup, AModelFolderThatCannotBeMadeEndsStartUp) {
    fs::create_directories(data_dir());
    std::ofstream(data_dir() / "models") << "a file where the folder belongs";
    const auto done = setup_app(app_, {});
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with("Failed to create '")) << done.error();
    EXPECT_EQ(
        logs_.count(log::Level::Error, "Failed to prepare model storage layout: " + done.error()),
        1u);
    EXPECT_EQ(app_->try_state<SignalListener>(), nullptr) << "nothing after the failed step";
}

TEST_F(Setup, AHistoryThatCannotBeOpenedEndsStartUpAndReleasesTheManagers) {
    fs::create_directories(data_dir() / "history.db");  // a folder where the database belongs
    const auto done = setup_app(app_, {});
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with("Failed to initialize history manager: ")) << done.error();
    EXPECT_EQ(logs_.count(log::Level::Error, "Core initialization failed: " + done.error()), 1u);
    EXPECT_EQ(app_->try_state<models::ModelManager>(), nullptr) << "made before, released again";
    EXPECT_EQ(app_->try_state<history::HistoryManager>(), nullptr);
    EXPECT_EQ(app_->try_state<SignalListener>(), nullptr) << "nothing after the failed step";
}

TEST_F(Setup, InterruptedMeetingsAreRecoveredInTheBackground) {
    const auto meeting = data_dir() / "meetings" / "0f8fad5b-d9cb-469f-a165-70867728950e";
    fs::create_directories(meeting);
    std::ofstream(meeting / "session.json")
        << R"({"state":"recording","error":null,"duration_ms":0,"system":{"frames":0},"microphone":{"frames":0}})";
    ASSERT_TRUE(setup_app(app_, {}));
    const auto manager = app_->try_state<MeetingCaptureManager>();
    for (int i = 0; i < 500 && manager->recovery_in_progress.load(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(manager->recovery_in_progress.load());
    EXPECT_EQ(read_meeting_session(meeting)->state, "interrupted");
}

}  // namespace
}  // namespace wim_dax::app
