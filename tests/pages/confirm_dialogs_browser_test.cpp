// A confirmation the pages ask for, answered in the program's own GTK dialog: the settings page
// runs in Chromium with the real program behind the test bridge, and the program, which has a
// desktop of its own here, shows the dialog there, where the user presses one of its buttons.
// "Enable local API" makes the local API listen only when its confirmation is accepted.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/settings_store_file.h"
#include "pages/page_steps.h"
#include "support/background_process.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/free_ports.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/test_bridge_app.h"
#include "support/x11_session.h"
#include "support/x_window_user.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Shows the Automation section and clicks the switch of "Enable local API"; answers whether the
// switch was there.
constexpr const char* kClickEnable = R"(
window.dispatchEvent(new CustomEvent("wim-dax:navigate",
  { detail: { view: "settings", section: "automation-agents" } }));
const find = () => [...document.querySelectorAll('button[role="switch"]')]
  .find((b) => (b.getAttribute("aria-label") || "").startsWith("Enable local API"));
for (let i = 0; i < 200 && !find(); i++) await new Promise((r) => setTimeout(r, 50));
const toggle = find();
if (!toggle) return false;
toggle.click();
return true;)";

// Whether something answers HTTP on the loopback port.
bool listening(std::uint16_t port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2s);
    return static_cast<bool>(client.Get("/v1/health"));
}

class ConfirmDialogs : public XvfbTest {
protected:
    void SetUp() override {
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
        screen_ = "1280x800x24";
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        // A window manager, which activates the dialog for the keys.
        window_manager_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"openbox", "--sm-disable"});
        write_settings_store(data_dir(), [this](nlohmann::json& settings) {
            settings["onboarding_completed"] = true;
            settings["experimental_enabled"] = true;  // the lab's Automation section is listed
            settings["http_api_enabled"] = false;
            settings["http_api_port"] = port_;
        });
        app_ = std::make_unique<TestBridgeApp>(WIM_DAX_BINARY, home_, home_.root() / "bridge.json",
                                               TestBridgeApp::Desktop::Current);
        ASSERT_TRUE(app_->ready()) << app_->output();
        auto browser = open_main_view(*app_, home_.root() / "profile");
        ASSERT_TRUE(browser) << browser.error();
        page_ = std::move(*browser);
        wait_for(*page_, "document.querySelector('[data-testid=workspace]') !== null", 30000);
    }
    void TearDown() override {
        page_.reset();
        if (app_) {
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        }
        window_manager_.reset();
        XvfbTest::TearDown();
    }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }

    // Clicks the switch and answers the program's dialog with `keys`.
    void enable_and_answer(const std::vector<std::string>& keys) {
        const auto clicked = page_->run(kClickEnable);
        ASSERT_TRUE(clicked) << clicked.error();
        ASSERT_EQ(*clicked, true) << "no switch for the local API";
        const std::string dialog = wait_for_window("Confirm action", 60s);
        ASSERT_FALSE(dialog.empty()) << "the program showed no confirmation\n" << app_->output();
        std::vector<std::string> typed = {"key"};
        typed.insert(typed.end(), keys.begin(), keys.end());
        type_on(dialog, typed);
        ASSERT_TRUE(wait_until_gone(dialog, 60s)) << "the confirmation stayed open";
    }

    TempHome home_;
    std::uint16_t port_ = free_loopback_ports(1).front();
    std::unique_ptr<BackgroundProcess> window_manager_;
    std::unique_ptr<TestBridgeApp> app_;
    std::unique_ptr<WebDriverSession> page_;
};

TEST_F(ConfirmDialogs, EnableLocalApiAcceptedMakesTheApiListen) {
    ASSERT_NO_FATAL_FAILURE(enable_and_answer({"Right", "space"}));
    EXPECT_TRUE(eventually([&] { return listening(port_); }, 60s)) << app_->output();
    EXPECT_TRUE(eventually(
        [&] { return stored_setting(data_dir(), "/http_api_enabled", true, 5s) == true; }, 30s));
}

TEST_F(ConfirmDialogs, EnableLocalApiDeclinedLeavesItOff) {
    ASSERT_NO_FATAL_FAILURE(enable_and_answer({"Escape"}));
    // The page has the answer once its switch reads off again; the API never started.
    const auto off = page_->run(R"(
return [...document.querySelectorAll('button[role="switch"]')]
  .find((b) => (b.getAttribute("aria-label") || "").startsWith("Enable local API"))
  ?.getAttribute("aria-checked");)");
    ASSERT_TRUE(off) << off.error();
    EXPECT_EQ(*off, "false");
    EXPECT_FALSE(listening(port_));
    EXPECT_EQ(stored_setting(data_dir(), "/http_api_enabled", true, 5s), false);
}

}  // namespace
}  // namespace wim_dax::test
