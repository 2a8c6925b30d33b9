// The pages of the running program on desktops that allow less than an X11 one say what that
// desktop allows: on weston no key runs a command, no text reaches another application and no
// route reads the screen; under GNOME a shortcut runs on its press only, so a dictation is a
// toggle there.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings_store_file.h"
#include "pages/page_steps.h"
#include "pages/page_walk.h"
#include "platform/screen_capture/screen_capture_bridge.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/weston_session.h"

namespace wim_dax::test {
namespace {

using nlohmann::json;

// The text of the first element `selector` names, once it holds `part`; empty when it never did.
std::string text_once(WebDriverSession& page, const std::string& selector,
                      const std::string& part) {
    const std::string element = "document.querySelector(" + json(selector).dump() + ")";
    wait_for(page, element + "?.textContent.includes(" + json(part).dump() + ")", 15000);
    const auto text = page.run("return " + element + "?.textContent ?? '';");
    return text && text->is_string() ? text->get<std::string>() : "";
}

// The program with the test bridge and the main window's page in Chromium, past the onboarding.
class SessionPages {
protected:
    void open(TempHome& home, TestBridgeApp::Desktop desktop) {
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0)
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        write_settings_store(home.data_dir() / "com.tavrolin.wimdax",
                             [](json& s) { s["onboarding_completed"] = true; });
        // No session bus: no desktop portal serves keys, shortcuts or screenshots.
        home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        app_ = std::make_unique<TestBridgeApp>(WIM_DAX_BINARY, home, home.root() / "bridge.json",
                                               desktop);
        ASSERT_TRUE(app_->ready()) << app_->output();
        auto view = open_main_view(*app_, home.root() / "profile");
        ASSERT_TRUE(view) << view.error();
        page_ = std::move(*view);
        wait_for(*page_, "document.querySelector('[data-testid=workspace]') !== null", 15000);
    }

    void close() {
        page_.reset();
        if (app_)
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        app_.reset();
    }

    // The Home checklist of a first dictation, one line each.
    std::string reminder(const std::string& part) {
        return text_once(*page_, ".home-reminder ul", part);
    }

    void show(const std::string& view, const std::string& section) {
        const auto shown = page_->run(navigate(view, section));
        ASSERT_TRUE(shown && shown->is_number()) << section << ": " << shown.error();
    }

    std::unique_ptr<TestBridgeApp> app_;
    std::unique_ptr<WebDriverSession> page_;
};

class WestonPages : public WestonTest, protected SessionPages {
protected:
    void SetUp() override {
        WestonTest::SetUp();
        if (!IsSkipped())
            open(home_, TestBridgeApp::Desktop::Current);
    }
    void TearDown() override {
        close();
        WestonTest::TearDown();
    }
};

TEST_F(WestonPages, HomeShortcutsScreenContextAndPrivacySayWhatWestonAllows) {
    const std::string advice = "[data-testid=desktop-binding-advice]";
    EXPECT_NE(text_once(*page_, ".home-reminder " + advice, "weston runs no command on a key")
                  .find("wim_dax --toggle-transcription"),
              std::string::npos);
    const std::string checks = reminder("copy it from there");
    EXPECT_NE(
        checks.find("Run wim_dax --toggle-transcription, speak naturally, then run it again."),
        std::string::npos)
        << checks;
    EXPECT_NE(checks.find("Wim Dax keeps the transcript in the history below"), std::string::npos)
        << checks;
    EXPECT_EQ(checks.find("focused field"), std::string::npos) << checks;
    EXPECT_EQ(checks.find("Hold the shortcut"), std::string::npos) << checks;

    ASSERT_NO_FATAL_FAILURE(show("settings", "shortcuts"));
    EXPECT_NE(text_once(*page_, "[data-section=shortcuts] " + advice, "runs no command on a key"),
              "");
    EXPECT_EQ(text_once(*page_, "[data-testid=example-keys]", "Space"), "Ctrl+Alt+Space")
        << "the dictation's own keys";

    ASSERT_NO_FATAL_FAILURE(show("settings", "screen-context"));
    EXPECT_EQ(text_once(*page_, "[data-testid=screen-capture-unavailable]", "this session"),
              "Screen capture is not available here" +
                  std::string(platform::screen_capture::kNoScreenCapture));
    const auto section = page_->run(
        "return document.querySelector('[data-section=\"screen-context\"]').textContent;");
    ASSERT_TRUE(section && section->is_string());
    EXPECT_EQ(section->get<std::string>().find("Paused while idle"), std::string::npos);
    EXPECT_EQ(section->get<std::string>().find("creen recording"), std::string::npos);

    ASSERT_NO_FATAL_FAILURE(show("settings", "privacy"));
    EXPECT_EQ(text_once(*page_, "[data-tile=accessibility] .chip", "only"), "History only");
}

// GNOME without the portal's global shortcuts: the binding is a toggle, and so is the checklist.
class GnomePages : public ::testing::Test, protected SessionPages {
protected:
    void SetUp() override {
        home_.set_env("WIM_DAX_SESSION_TYPE", "wayland");
        home_.set_env("XDG_CURRENT_DESKTOP", "GNOME");
        open(home_, TestBridgeApp::Desktop::None);
    }
    void TearDown() override { close(); }

    TempHome home_;
};

TEST_F(GnomePages, TheHomeChecklistPressesTheShortcutTwiceAsGnomesAdviceDoes) {
    EXPECT_NE(
        text_once(*page_, ".home-reminder [data-testid=desktop-binding-advice]", "Custom Shortcuts")
            .find("press it once to start"),
        std::string::npos);
    const std::string checks = reminder("press it again");
    EXPECT_NE(checks.find("Press the shortcut once, speak naturally, then press it again."),
              std::string::npos)
        << checks;
    EXPECT_EQ(checks.find("release"), std::string::npos) << checks;
}

}  // namespace
}  // namespace wim_dax::test
