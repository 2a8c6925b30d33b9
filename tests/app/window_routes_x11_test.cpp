// The window list of the local API in the running program on a private X server: the real main
// window and recording overlay with the titles and states GTK reports for them.
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/free_ports.h"
#include "support/temp_home.h"
#include "support/x11_session.h"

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

    test::TempHome home_;
};

TEST_F(WindowRoutesX11, TheMainWindowAndTheRecordingOverlayAreListedWithTheirStates) {
    const auto port = test::free_loopback_ports(1).front();
    test::write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [&](nlohmann::json& s) {
        s["audio_feedback"] = false;
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = kToken;
    });
    test::BackgroundProcess app({WIM_DAX_BINARY});
    ASSERT_TRUE(app.wait_for_output("Window 'main' is on screen", test::kLogWait)) << app.output();
    ASSERT_TRUE(app.wait_for_output("http_api: listening on", test::kLogWait)) << app.output();

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30s);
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

}  // namespace
}  // namespace wim_dax::app
