// The window list of the local API in the running program on a private X server: the real main
// window and recording overlay with the titles and states GTK reports for them.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/free_ports.h"
#include "support/temp_home.h"
#include "support/x11_session.h"
#include "ui/asset_server.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

// The token an older settings store held; the program moves it into its secret store.
const std::string kToken(64, 'w');

class WindowRoutesX11 : public test::XvfbTest {
protected:
    WindowRoutesX11() {
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        home_.set_env("WIM_DAX_LOG", "info,shell=debug");
    }

    // The program with its local API on a free port, once its main window is on screen, and a
    // client of that API.
    void start_with_api() {
        const auto port = test::free_loopback_ports(1).front();
        test::write_settings_store(home_.data_dir() / "com.tavrolin.wimdax",
                                   [&](nlohmann::json& s) {
                                       s["audio_feedback"] = false;
                                       s["http_api_enabled"] = true;
                                       s["http_api_port"] = port;
                                       s["http_api_token"] = kToken;
                                   });
        app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
        ASSERT_TRUE(app_->wait_for_output("Window 'main' is on screen", test::kLogWait))
            << app_->output();
        ASSERT_TRUE(app_->wait_for_output("http_api: listening on", test::kLogWait))
            << app_->output();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
        client_->set_read_timeout(30s);
    }

    test::TempHome home_;
    std::unique_ptr<test::BackgroundProcess> app_;
    std::unique_ptr<httplib::Client> client_;
};

using AppShowRoute = WindowRoutesX11;
using AssetPorts = WindowRoutesX11;

TEST_F(WindowRoutesX11, TheMainWindowAndTheRecordingOverlayAreListedWithTheirStates) {
    ASSERT_NO_FATAL_FAILURE(start_with_api());
    auto& app = *app_;
    auto& client = *client_;
    nlohmann::json windows;
    // The overlay is made shortly after the main window.
    for (int attempt = 0; attempt < 300 && windows.size() < 2; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(100ms);
        }
        const auto reply = client.Get("/v1/app/windows", {{"x-wim-dax-api-token", kToken}});
        ASSERT_TRUE(reply) << app.output();
        ASSERT_EQ(reply->status, 200) << reply->body;
        windows = nlohmann::json::parse(reply->body)["windows"];
    }
    ASSERT_EQ(windows.size(), 2u) << windows.dump() << app.output();
    EXPECT_EQ(windows[0]["label"], "main");
    EXPECT_EQ(windows[0]["title"], "Wim Dax");
    EXPECT_EQ(windows[0]["visible"], true);
    EXPECT_TRUE(windows[0]["focused"].is_boolean()) << windows.dump();
    EXPECT_EQ(windows[0]["minimized"], false);
    EXPECT_EQ(windows[1].dump(),
              R"({"focused":false,"label":"recording_overlay","minimized":false,)"
              R"("title":"Recording","visible":false})")
        << "the overlay is built hidden and never takes the focus";

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

// Each section of /v1/app/show opens its window, made on the first call as the page's own
// commands make it.
TEST_F(AppShowRoute, EachSectionOpensItsWindow) {
    ASSERT_NO_FATAL_FAILURE(start_with_api());
    auto& app = *app_;
    auto& client = *client_;
    const httplib::Headers token{{"x-wim-dax-api-token", kToken}};
    const auto visible = [&](const std::string& label) {
        const auto reply = client.Get("/v1/app/windows", token);
        if (!reply || reply->status != 200) {
            return false;
        }
        const auto listed = nlohmann::json::parse(reply->body);
        for (const auto& window : listed["windows"]) {
            if (window["label"] == label && window["visible"] == true) {
                return true;
            }
        }
        return false;
    };
    const struct {
        const char* section;
        const char* label;
    } cases[] = {{"model-hub", "model-hub-view"}, {"history", "detail-view"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        const auto shown =
            client.Post("/v1/app/show", token, nlohmann::json{{"section", c.section}}.dump(),
                        "application/json");
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->status, 200) << shown->body;
        bool opened = false;
        for (int attempt = 0; attempt < 600 && !opened; ++attempt) {
            if (attempt > 0) {
                std::this_thread::sleep_for(100ms);
            }
            opened = visible(c.label);
        }
        EXPECT_TRUE(opened) << app.output();
    }
    EXPECT_EQ(app.output().find("There is no window labelled"), std::string::npos) << app.output();

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

// Other users' instances or other programs may hold every port of the list: the program takes
// one the system gives and starts as always.
TEST_F(AssetPorts, AllFourTakenStillStarts) {
    std::vector<ui::BoundListener> taken;
    std::stringstream listed(std::getenv("WIM_DAX_ASSET_SERVER_PORTS"));
    for (std::string port; std::getline(listed, port, ',');) {
        auto bound = ui::bind_loopback_listener(static_cast<std::uint16_t>(std::stoi(port)));
        ASSERT_TRUE(bound) << bound.error();
        taken.push_back(std::move(*bound));
    }
    ASSERT_EQ(taken.size(), 4u);
    ASSERT_NO_FATAL_FAILURE(start_with_api());
    auto& app = *app_;
    const std::string chosen = "the asset server took 127.0.0.1:";
    ASSERT_TRUE(app.wait_for_output(chosen, test::kLogWait)) << app.output();
    const auto output = app.output();
    const auto at = output.find(chosen) + chosen.size();
    const int asset_port =
        std::stoi(output.substr(at, output.find_first_not_of("0123456789", at) - at));
    httplib::Client pages("127.0.0.1", asset_port);
    const auto page = pages.Get("/");
    ASSERT_TRUE(page) << app.output();
    EXPECT_EQ(page->status, 200);

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::app
