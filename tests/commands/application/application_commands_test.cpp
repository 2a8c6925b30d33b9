#include "commands/application/application_commands.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/setting_commands_fixture.h"
#include "core/storage/storage_paths.h"
#include "platform/log/file_log_level.h"
#include "platform/opener/xdg_opener.h"
#include "settings/field/log_level.h"
#include "settings/field/push_to_talk.h"
#include "settings/field/update_checks_enabled.h"
#include "support/process.h"

namespace wim_dax::commands::application {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The commands over a real opener that finds a fake `xdg-open` first on PATH; the fake keeps
// each argument it got on a line of `opened_`, and exits with the status in `status_`.
class AppCommands : public test::SettingCommandsTest {
protected:
    AppCommands() {
        const fs::path bin = home_.root() / "bin";
        fs::create_directories(bin);
        wim_dax::test::write_file(bin / "xdg-open",
                                  "#!/bin/sh\n"
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                      opened_.string() +
                                      "'; done\n"
                                      "exit $(cat '" +
                                      status_.string() + "')\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        wim_dax::test::write_file(status_, "0");
        home_.set_env("PATH", bin.string() + ":" + std::getenv("PATH"));
        EXPECT_TRUE(register_application_commands(dispatcher_, services_));
    }
    ~AppCommands() override { log::file_log_level.store(4); }

    std::string opened() {
        return fs::exists(opened_) ? wim_dax::test::read_file(opened_) : std::string();
    }
    fs::path data_dir() { return *core::app_data_dir(); }

    fs::path opened_ = home_.root() / "opened.txt";
    fs::path status_ = home_.root() / "status.txt";
    opener::XdgOpener opener_;
    int shown_ = 0;
    int cancelled_ = 0;
    ApplicationServices services_{settings_, events_, opener_, [this] { ++shown_; },
                                  [this] { ++cancelled_; }};
};

TEST_F(AppCommands, UpdateCheckIsAskedForOnlyWithUpdateChecksOn) {
    for (const bool enabled : {true, false}) {
        change([enabled](settings::AppSettings& s) {
            settings::field::update_checks_enabled(s) = enabled;
        });
        EXPECT_EQ(ok("trigger_update_check"), nullptr);
        EXPECT_EQ(events_.count("check-for-updates"), enabled ? 1u : 0u) << enabled;
        EXPECT_EQ(events_.payloads("check-for-updates"),
                  enabled ? std::vector<json>{nullptr} : std::vector<json>{});
    }
}

TEST_F(AppCommands, WindowAndCancelReachTheApplication) {
    EXPECT_EQ(ok("show_main_window_command"), nullptr);
    EXPECT_EQ(ok("cancel_operation", json::object({{"extra", 1}})), nullptr);
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(cancelled_, 1);
}

TEST_F(AppCommands, LogLevelByNumberOrNameInAnyCase) {
    for (const json& level : {json(3u), json("info"), json("INFO"), json("Info")}) {
        change([](settings::AppSettings& s) {
            settings::field::log_level(s) = settings::LogLevel::Trace;
        });
        log::file_log_level.store(5);
        EXPECT_EQ(ok("set_log_level", {{"level", level}}), nullptr) << level;
        EXPECT_EQ(log::file_log_level.load(), 3) << level;
        EXPECT_EQ(stored()["log_level"], "info") << level;
        EXPECT_EQ(events_.count("settings-changed"), 1u) << level;
    }
    // The stored level again is still written and announced.
    events_.clear();
    EXPECT_EQ(ok("set_log_level", {{"level", "info"}}), nullptr);
    EXPECT_EQ(events_.count("settings-changed"), 1u);

    const struct {
        json level;
        std::uint8_t filter;
    } levels[] = {{1u, 5}, {"debug", 4}, {"WARN", 2}, {5u, 1}, {"trace", 5}, {"error", 1}};
    for (const auto& c : levels) {
        EXPECT_EQ(ok("set_log_level", {{"level", c.level}}), nullptr) << c.level;
        EXPECT_EQ(log::file_log_level.load(), c.filter) << c.level;
    }
}

TEST_F(AppCommands, BadLogLevelsChangeNothing) {
    change(
        [](settings::AppSettings& s) { settings::field::log_level(s) = settings::LogLevel::Warn; });
    log::file_log_level.store(2);
    for (const json& level :
         {json(0u), json(6u), json(-1), json(2.5), json("verbose"), json(""), json(true), json()}) {
        argument_error("set_log_level", {{"level", level}});
        EXPECT_EQ(log::file_log_level.load(), 2) << level;
        EXPECT_EQ(stored()["log_level"], "warn") << level;
    }
    argument_error("set_log_level", json::object());
}

TEST_F(AppCommands, SettingsRecordsCurrentAndDefault) {
    const json defaults = ok("get_default_settings");
    change([](settings::AppSettings& s) {
        settings::field::push_to_talk(s) = !settings::field::push_to_talk(s);
    });
    EXPECT_EQ(json(ok("get_default_settings")), defaults) << "the stored change is not in it";
    const json current = ok("get_app_settings");
    EXPECT_EQ(current, stored());
    EXPECT_NE(current["push_to_talk"], defaults["push_to_talk"]);
}

TEST_F(AppCommands, PathsOfTheDataAndLogFolders) {
    EXPECT_EQ(ok("get_app_dir_path"), data_dir().string());
    EXPECT_EQ(ok("get_log_dir_path"), (data_dir() / "logs").string());
    EXPECT_FALSE(fs::exists(data_dir() / "logs")) << "asking does not create it";
}

// Run as a copy of this program beside a `portable` file, the folders are inside `Data`.
TEST_F(AppCommands, PortablePathsAreInsideData) {
    if (const auto portable = core::portable_data_dir()) {
        EXPECT_EQ(ok("get_app_dir_path"), portable->string());
        EXPECT_EQ(ok("get_log_dir_path"), (*portable / "logs").string());
        EXPECT_FALSE(fs::exists(*portable / "logs"));
        EXPECT_EQ(ok("open_log_dir"), nullptr);
        EXPECT_EQ(opened(), (*portable / "logs").string() + "\n");
        return;
    }
    const fs::path folder = home_.root() / "portable-copy";
    fs::create_directories(folder);
    fs::copy_file("/proc/self/exe", folder / "tests");
    wim_dax::test::write_file(folder / "portable", "");
    const auto run = wim_dax::test::run_process(
        {(folder / "tests").string(), "--gtest_filter=AppCommands.PortablePathsAreInsideData"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_directory(folder / "Data" / "logs"));
}

TEST_F(AppCommands, OpeningAFolderCreatesItAndHandsItToTheOpener) {
    const struct {
        const char* command;
        fs::path folder;
    } cases[] = {{"open_recordings_folder", data_dir() / "recordings"},
                 {"open_log_dir", data_dir() / "logs"},
                 {"open_app_data_dir", data_dir()}};
    for (const auto& c : cases) {
        fs::remove_all(data_dir());
        fs::remove(opened_);
        EXPECT_EQ(ok(c.command), nullptr) << c.command;
        EXPECT_TRUE(fs::is_directory(c.folder)) << c.command;
        EXPECT_EQ(fs::status(c.folder).permissions() & fs::perms::all, fs::perms::owner_all)
            << c.command << ": for this user alone";
        EXPECT_EQ(opened(), c.folder.string() + "\n") << "one argument, as it is";
    }
}

TEST_F(AppCommands, OpenerAndFolderFailuresAreTheCommandsTexts) {
    wim_dax::test::write_file(status_, "3");
    EXPECT_EQ(call("open_recordings_folder").error(),
              "Failed to open recordings folder: xdg-open failed with exit status 3");
    EXPECT_TRUE(fs::is_directory(data_dir() / "recordings")) << "created before the opener ran";
    EXPECT_EQ(call("open_log_dir").error(),
              "Failed to open log directory: xdg-open failed with exit status 3");
    EXPECT_EQ(call("open_app_data_dir").error(),
              "Failed to open app data directory: xdg-open failed with exit status 3");

    // A file where the folder should be.
    fs::remove_all(data_dir() / "logs");
    wim_dax::test::write_file(data_dir() / "logs", "");
    const auto blocked = call("open_log_dir");
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().starts_with("Failed to create log directory: ")) << blocked.error();

    home_.set_env("PATH", (home_.root() / "nothing").string());
    const auto missing = call("open_app_data_dir");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "Failed to open app data directory: xdg-open could not be started: No such file or "
              "directory");
}

}  // namespace
}  // namespace wim_dax::commands::application
