// The running program on a Wayland desktop of GNOME's or KDE's kind: the fake desktop portal on
// the test's session bus grants the remote desktop and binds the global shortcuts, and the
// program's keys and clipboard go through it. The private X server stands for Xwayland, which
// the program's own windows use; WIM_DAX_SESSION_TYPE makes the session Wayland. Without a
// portal, the text stays on the clipboard and the overlay and the history say so.
#include <sys/stat.h>

#include <csignal>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/test_bridge/bridge_client.h"
#include "dictation_desktop.h"
#include "dictation_fixture.h"
#include "overlay_notices.h"
#include "screen_line_context.h"
#include "support/eventually.h"
#include "support/fake_desktop_portal.h"
#include "support/file_bytes.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::string_view kCopiedOnly = "Copied; press Ctrl+V to paste";

// The answer the main window gets to `command` over the test bridge.
json ask_as_main_window(const json& bridge, const std::string& command) {
    test::BridgeClient client(std::stoi(bridge["origin"].get<std::string>().substr(17)),
                              bridge["origin"]);
    client.send({{"type", "hello"}, {"token", bridge["token"]}, {"label", "main"}});
    if (!client.receive().message)
        return nullptr;
    client.send({{"type", "invoke"}, {"id", 1}, {"cmd", command}, {"args", json::object()}});
    for (;;) {
        const auto got = client.receive();
        if (!got.message)
            return nullptr;
        if ((*got.message)["type"] == "result" && (*got.message)["id"] == 1)
            return (*got.message)["data"];
    }
}

class WaylandDesktop : public test::DictationDesktopTest {
protected:
    void SetUp() override {
        DictationDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        home_.set_env("WIM_DAX_SESSION_TYPE", "wayland");
    }

    // The notices read until the program goes, so they go after it.
    void TearDown() override {
        DictationDesktopTest::TearDown();
        notices_.reset();
        portal_.reset();
    }

    void start_portal() {
        auto portal = test::FakeDesktopPortal::start();
        ASSERT_TRUE(portal) << portal.error();
        portal_ = std::move(*portal);
    }

    // A push-to-talk start: the binding's press starts the dictation, its release ends it.
    void start_app() {
        launch_app([](json& s) { s["push_to_talk"] = true; });
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
    }

    void stop_app() {
        app_->send_signal(SIGTERM);
        EXPECT_EQ(app_->wait(test::kQuitWait), 0) << app_->output();
        app_.reset();
    }

    void expect_saved(std::size_t id) {
        ASSERT_TRUE(app_->wait_for_output(
            "Saved transcription to history (id=" + std::to_string(id) + ")", 30s))
            << app_->output();
    }

    std::filesystem::path grant_file() const { return data_dir() / "remote-desktop-grant"; }

    std::unique_ptr<test::FakeDesktopPortal> portal_;
    std::unique_ptr<test::OverlayNotices> notices_;
};

TEST_F(WaylandDesktop, ThePortalsGrantIsKeptAndItsShortcutDictatesAPasteOfCtrlV) {
    const auto bridge_file = home_.root() / "bridge.json";
    home_.set_env("WIM_DAX_TEST_BRIDGE", bridge_file.string());
    start_portal();
    start_app();
    ASSERT_TRUE(portal_->wait_for("Start asked token=restore-1", 30s)) << portal_->calls();
    EXPECT_TRUE(portal_->wait_for("SelectDevices types=1 persist_mode=2 restore_token=none"))
        << portal_->calls();
    ASSERT_TRUE(portal_->wait_for("bind transcribe CTRL+ALT+space", 30s)) << portal_->calls();
    ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(grant_file()); }, 10s));
    EXPECT_EQ(test::read_file(grant_file()), "restore-1");
    struct stat info {};
    ASSERT_EQ(::stat(grant_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the token lets anyone holding it send keys";

    // The diagnostics page names the portal as the route of what it serves.
    const auto routes =
        ask_as_main_window(json::parse(test::read_file(bridge_file)), "get_desktop_routes");
    EXPECT_EQ(routes.value("keys", ""), "portal-remote-desktop") << routes.dump();
    EXPECT_EQ(routes.value("shortcuts", ""), "portal-global-shortcuts") << routes.dump();

    ASSERT_EQ(portal_->activate("transcribe").exit_code, 0);
    ASSERT_TRUE(app_->wait_for_output("Recording started in", test::kLogWait)) << app_->output();
    const auto played = test::play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(portal_->deactivate("transcribe").exit_code, 0);
    expect_saved(1);

    ASSERT_TRUE(portal_->wait_for("keycode 29 up")) << portal_->calls();
    const std::string calls = portal_->calls();
    const auto keys = calls.substr(calls.find("keycode"));
    EXPECT_EQ(keys.substr(0, keys.find("keycode 29 up")),
              "keycode 29 down\nkeycode 47 down\nkeycode 47 up\n")
        << "the paste is Control with the V key";
    EXPECT_NE(calls.find("SetSelection"), std::string::npos) << "the text went to the clipboard";
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transcription_text, test::kGoForwardText);
    EXPECT_EQ(rows[0].delivery_note, std::nullopt);
    stop_app();

    // The next start offers the kept token: nobody is asked again, and the new token is kept.
    start_app();
    EXPECT_TRUE(
        portal_->wait_for("SelectDevices types=1 persist_mode=2 restore_token=restore-1", 30s))
        << portal_->calls();
    EXPECT_TRUE(portal_->wait_for("Start restored token=restore-2", 30s)) << portal_->calls();
    EXPECT_EQ(portal_->count("Start asked"), 1u) << portal_->calls();
    EXPECT_TRUE(test::eventually([&] { return test::read_file(grant_file()) == "restore-2"; }));
}

TEST_F(WaylandDesktop, WithoutAPortalTheTextStaysOnTheClipboardAndOverlayAndHistorySaySo) {
    const auto bridge_file = home_.root() / "bridge.json";
    home_.set_env("WIM_DAX_TEST_BRIDGE", bridge_file.string());
    start_app();
    EXPECT_TRUE(app_->wait_for_output("Wayland session without the desktop portal", test::kLogWait))
        << app_->output();
    notices_ = std::make_unique<test::OverlayNotices>(json::parse(test::read_file(bridge_file)));
    ASSERT_TRUE(notices_->ready()) << app_->output();

    ASSERT_NO_FATAL_FAILURE(test::dictate_by_signal(*app_));

    ASSERT_NO_FATAL_FAILURE(
        test::expect_not_pasted(*notices_, *app_, data_dir() / "history.db", kCopiedOnly));
    const auto clipboard =
        test::run_process({"timeout", "10", "xclip", "-selection", "clipboard", "-o"});
    EXPECT_TRUE(clipboard.output.starts_with(test::kGoForwardText))
        << "the text waits on the clipboard: " << clipboard.output;
}

// GNOME and KDE let no client read other windows' pixels: the desktop portal's screenshot gives a
// dictation its screen context, the diagnostics name that route, and the picture the portal saved
// for the capture is removed once read.
TEST_F(WaylandDesktop, ThePortalsScreenshotGivesADictationItsScreenContext) {
    for (const char* program : {"convert", "tesseract", "gnome-keyring-daemon"}) {
        if (test::run_process({"sh", "-c", std::string("command -v ") + program}).exit_code != 0)
            GTEST_SKIP() << program << " is not installed";
    }
    const auto shots = home_.root() / "Pictures";
    std::filesystem::create_directories(shots);
    ASSERT_NO_FATAL_FAILURE(test::write_screen_line(shots / "screen.png"));
    auto portal = test::FakeDesktopPortal::start({.screenshot = (shots / "screen.png").string()});
    ASSERT_TRUE(portal) << portal.error();
    portal_ = std::move(*portal);
    home_.set_env("XDG_CURRENT_DESKTOP", "GNOME");
    const auto unlocked = test::unlock_keyring();
    ASSERT_TRUE(unlocked) << unlocked.error();
    const test::ScreenLineApi api;
    launch_app([&](json& s) { api.settings(s); });
    ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
    ASSERT_NO_FATAL_FAILURE(test::dictate_by_signal(*app_));

    EXPECT_TRUE(portal_->wait_for("Screenshot interactive=false saved=")) << portal_->calls();
    ASSERT_NO_FATAL_FAILURE(
        api.expect_read(data_dir() / "history.db", "desktop portal screenshot", app_->output()));
    EXPECT_FALSE(std::filesystem::exists(shots / "Screenshot-1.png"))
        << "the saved picture is removed once read";
}

}  // namespace
}  // namespace wim_dax::app
