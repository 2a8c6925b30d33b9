// The wim_dax binary meeting a service that cannot start: a required one ends the start with one
// sentence in the log and on standard error; without an optional one the program runs, logs the
// failure once and names what is missing where its user looks.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "main_window_bridge.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"
#include "support/large_held_dictation.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<std::string> lines_with(const std::string& text, std::string_view part) {
    std::vector<std::string> found;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (line.find(part) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

class Startup : public testing::Test {
protected:
    Startup() { home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"); }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }
    std::string log_text() const { return test::read_file(data_dir() / "logs" / "wim_dax.log"); }

    std::unique_ptr<test::BackgroundProcess> start() const {
        return std::make_unique<test::BackgroundProcess>(
            std::vector<std::string>{WIM_DAX_BINARY, "--headless"});
    }

    test::TempHome home_;
};

TEST_F(Startup, ARequiredServiceThatFailsEndsTheStartWithOneSentence) {
    const struct {
        const char* name;
        const char* place;  // below the data folder, made a folder or a file
        bool folder;
        const char* logged;  // the start of the one error line
    } cases[] = {
        {"a file where the model folder belongs", "models", false,
         "[wim_dax][ERROR] Failed to prepare model storage layout: Failed to create '"},
        {"a folder where the settings file belongs", "settings_store.json", true,
         "[settings][ERROR] The settings file '"},
        {"a folder where the corrections database belongs", "corrections.db", true,
         "[wim_dax][ERROR] Failed to initialize correction store: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_dir());
        fs::create_directories(data_dir());
        if (c.folder) {
            fs::create_directories(data_dir() / c.place);
        } else {
            std::ofstream(data_dir() / c.place) << "in the way";
        }
        auto app = start();
        const auto ended = app->wait(60s);
        ASSERT_TRUE(ended) << "the start went on: " << app->output();
        EXPECT_NE(*ended, 0);

        // Standard error's one sentence; the console's records all begin with their date.
        const auto said = lines_with(app->output(), "Failed to setup app: ");
        const auto printed = std::ranges::count_if(said, [](const std::string& line) {
            return line.starts_with("Failed to setup app: ");
        });
        ASSERT_EQ(printed, 1) << app->output();
        const auto sentence = *std::ranges::find_if(said, [](const std::string& line) {
            return line.starts_with("Failed to setup app: ");
        });
        const std::string error = sentence.substr(std::string("Failed to setup app: ").size());

        const auto errors = lines_with(log_text(), "][ERROR] ");
        ASSERT_EQ(errors.size(), 1u) << log_text();
        EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
        EXPECT_TRUE(errors[0].ends_with(error)) << errors[0] << "\nand on standard error\n"
                                                << sentence;
    }
}

TEST_F(Startup, AnOptionalServiceThatFailsIsLoggedOnceAndShown) {
    const auto port = test::free_loopback_ports(1).front();
    test::write_settings_store(data_dir(), [&](nlohmann::json& s) {
        s["autostart_enabled"] = true;
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
    });
    // The login item cannot be written: a file stands where its folder belongs.
    const fs::path autostart = home_.config_dir() / "autostart";
    fs::create_directories(home_.config_dir());
    std::ofstream(autostart) << "in the way";

    const fs::path bridge = home_.root() / "bridge.json";
    home_.set_env("WIM_DAX_TEST_BRIDGE", bridge.string());
    auto app = start();
    auto window = test::MainWindowBridge::connect(*app, bridge);
    ASSERT_TRUE(window) << window.error() << app->output();
    ASSERT_TRUE(app->wait_for_output("http_api: listening on", test::kLogWait)) << app->output();

    const std::string sentence =
        "Start at login could not be set as the settings ask: Could not "
        "create the autostart folder " +
        autostart.string() + ": Not a directory";
    const auto warned = lines_with(log_text(), "Start at login could not be set");
    ASSERT_EQ(warned.size(), 1u) << log_text();
    EXPECT_TRUE(warned[0].ends_with("[wim_dax][WARN] " + sentence)) << warned[0];
    // The window's notices and the local API's health name it.
    EXPECT_EQ(window->call("get_startup_notices"), nlohmann::json::array({sentence}));
    httplib::Client client("127.0.0.1", port);
    const auto health = client.Get("/v1/health");
    ASSERT_TRUE(health) << app->output();
    const auto body = nlohmann::json::parse(health->body);
    EXPECT_EQ(body["status"], "ok") << "the program runs";
    EXPECT_EQ(body["missing"], nlohmann::json::array({sentence})) << health->body;
    app->send_signal(SIGTERM);
    EXPECT_EQ(app->wait(test::kQuitWait), 0) << app->output();

    // Once the folder can be made, nothing is missing and the login item is there.
    fs::remove(autostart);
    app = start();
    window = test::MainWindowBridge::connect(*app, bridge);
    ASSERT_TRUE(window) << window.error() << app->output();
    ASSERT_TRUE(app->wait_for_output("http_api: listening on", test::kLogWait)) << app->output();
    EXPECT_EQ(window->call("get_startup_notices"), nlohmann::json::array());
    const auto again = client.Get("/v1/health");
    ASSERT_TRUE(again) << app->output();
    EXPECT_FALSE(nlohmann::json::parse(again->body).contains("missing")) << again->body;
    EXPECT_TRUE(fs::exists(autostart / "com.tavrolin.wimdax.desktop"));
    app->send_signal(SIGTERM);
    EXPECT_EQ(app->wait(test::kQuitWait), 0) << app->output();
}

// A held dictation near its bound, left by an earlier run, is stored beside the start: the local
// API answers meanwhile, and the entry is there afterwards.
TEST_F(Startup, TheLocalApiAnswersWhileALargeHeldDictationIsStored) {
    const auto port = test::free_loopback_ports(1).front();
    test::write_settings_store(data_dir(), [&](nlohmann::json& s) {
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
    });
    const auto held = home_.state_dir() / "com.tavrolin.wimdax" / "held-dictations" /
                      "wim-dax-held-1714000000.json";
    test::write_large_held_dictation(held, 120'000'000);

    auto app = start();
    ASSERT_TRUE(app->wait_for_output("http_api: listening on", 60s)) << app->output();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60s);
    const auto health = client.Get("/v1/health");
    ASSERT_TRUE(health) << app->output();
    EXPECT_EQ(health->status, 200);
    ASSERT_TRUE(app->wait_for_output("Stored 1 held dictation(s) in the history", 300s))
        << app->output();
    EXPECT_FALSE(fs::exists(held));
    app->send_signal(SIGTERM);
    EXPECT_EQ(app->wait(60s), 0) << app->output();
}

}  // namespace
}  // namespace wim_dax::app
