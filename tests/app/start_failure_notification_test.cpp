// The wim_dax binary on a private X server whose start must stop: started from a login entry or
// a desktop's binding there is no terminal to read, so a notification of the session's
// notification service says why.
#include <sys/stat.h>

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/fake_notification_service.h"
#include "support/session_bus.h"
#include "support/temp_home.h"
#include "support/x11_session.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSummary = "Wim Dax could not start";

class StartThatMustStop : public test::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        auto bus = test::start_session_bus(home_);
        ASSERT_TRUE(bus) << bus.error();
        bus_ = std::move(*bus);
        usable_files();
    }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }
    fs::path settings_file() const { return data_dir() / "settings_store.json"; }
    fs::path history_database() const { return data_dir() / "history.db"; }

    // A settings file and no history yet, as a start that goes on finds them.
    void usable_files() const {
        fs::remove_all(settings_file());
        fs::remove_all(history_database());
        test::write_settings_store(data_dir(),
                                   [](nlohmann::json& s) { s["audio_feedback"] = false; });
    }

    void settings_file_a_folder() const {
        fs::remove(settings_file());
        fs::create_directory(settings_file());
    }

    // The program's exit status once it ended, with all it wrote.
    int run_to_its_end(std::string& output) const {
        test::BackgroundProcess app({WIM_DAX_BINARY});
        const auto ended = app.wait(test::kQuitWait);
        output = app.output();
        return ended.value_or(-2);
    }

    // The notifications of the start that could not go on.
    static std::vector<test::ShownNotification> could_not_start(
        const test::FakeNotificationService& service) {
        std::vector<test::ShownNotification> found;
        for (auto& shown : service.shown())
            if (shown.summary == kSummary)
                found.push_back(std::move(shown));
        return found;
    }

    test::TempHome home_;
    std::unique_ptr<test::BackgroundProcess> bus_;
};

// Setup refuses what a person may have left in the data folder: early, before any window, and
// late, with the main window made. The notification carries the sentence standard error gives.
TEST_F(StartThatMustStop, SaysWhyInANotification) {
    const struct {
        const char* name;
        std::function<void()> make;
        std::string reason;  // a part of the reason
    } cases[] = {
        {"the settings file is a folder", [this] { settings_file_a_folder(); },
         "' cannot be read: it is a folder, not a file. Wim Dax leaves it as it is and does not "
         "start"},
        {"the history database is a FIFO",
         [this] { ASSERT_EQ(::mkfifo(history_database().c_str(), 0600), 0); },
         "\" is not a regular file, so it is left as it is"},
    };
    auto service = test::FakeNotificationService::start();
    ASSERT_TRUE(service) << service.error();
    std::size_t given = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        usable_files();
        c.make();
        std::string output;
        EXPECT_EQ(run_to_its_end(output), 101) << output;
        // The service records a call before it answers, and the program ends only after the
        // answer.
        ASSERT_TRUE((*service)->wait_for_notifications(++given, test::kLogWait)) << output;
        const auto shown = could_not_start(**service);
        ASSERT_EQ(shown.size(), given) << output;
        EXPECT_EQ(shown.back().app, "Wim Dax");
        EXPECT_NE(shown.back().body.find(c.reason), std::string::npos) << shown.back().body;
        EXPECT_NE(output.find("Failed to setup app: " + shown.back().body + "\n"),
                  std::string::npos)
            << "the body is the reason standard error gives: " << shown.back().body << "\n"
            << output;
    }
}

// A session bus without a notification service: the reason stays on standard error and in the
// log, and the program still ends.
TEST_F(StartThatMustStop, WithoutANotificationServiceTheReasonStaysOnStandardError) {
    settings_file_a_folder();
    std::string output;
    EXPECT_EQ(run_to_its_end(output), 101) << output;
    EXPECT_NE(output.find("Failed to setup app: The settings file '"), std::string::npos) << output;
    EXPECT_NE(output.find("The desktop did not show why Wim Dax stopped: "), std::string::npos)
        << output;
}

// A launch that hands its request to the running instance is no failure of the start.
TEST_F(StartThatMustStop, ASecondLaunchThatHandsOverNotifiesNothing) {
    auto service = test::FakeNotificationService::start();
    ASSERT_TRUE(service) << service.error();
    test::BackgroundProcess first({WIM_DAX_BINARY});
    ASSERT_TRUE(first.wait_for_output(test::kAppStartedLine, test::kLogWait)) << first.output();
    std::string output;
    EXPECT_EQ(run_to_its_end(output), 0) << output;
    EXPECT_TRUE(could_not_start(**service).empty()) << output;
    first.send_signal(SIGTERM);
    EXPECT_EQ(first.wait(test::kQuitWait), 0) << first.output();
    EXPECT_TRUE(could_not_start(**service).empty()) << first.output();
}

}  // namespace
}  // namespace wim_dax::app
