// A new user's first run on a desktop of the test's own: a fresh home, a private X server with
// openbox in its default configuration (Alt+Space is its window menu), a session bus, a
// PulseAudio daemon whose microphone hears what plays into its sink, and no network. The user
// walks the onboarding in the pages, then holds the default shortcut in a GTK text field while a
// recorded voice plays; the words land in the field and in one history row.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/dictation_desktop.h"
#include "app/dictation_fixture.h"
#include "pages/page_steps.h"
#include "support/background_process.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/gtk_entry_window.h"
#include "support/process.h"
#include "support/pulse_daemon.h"
#include "support/temp_home.h"
#include "support/test_bridge_app.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"

namespace wim_dax::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace keys = keycodes;

// The default transcribe binding on Linux desktops, as XTest holds it.
const std::vector<unsigned> kTranscribe{keys::kCtrlLeft, keys::kAltLeft, keys::kSpace};

std::string body_has(const std::string& text) {
    return "document.body.innerText.includes(" + json(text).dump() + ")";
}

// The onboarding step whose heading reads `text` is the one shown.
std::string step_shown(const std::string& text) {
    return "document.querySelector('.onboarding-heading')?.textContent === " + json(text).dump();
}

class FirstRunDesktop : public DictationDesktopTest {
protected:
    void SetUp() override {
        screen_ = "1280x800x24";
        openbox_keys_ = OpenboxKeys::Default;
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0)
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        DictationDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        offline();
        home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug,wim_dax::shortcut=debug");
        auto client = XClient::open();
        ASSERT_TRUE(client) << client.error();
        keyboard_ = std::move(*client);
    }

    void TearDown() override {
        if (field_)
            (void)field_->close();
        browser_.reset();
        if (bridged_app_) {
            EXPECT_EQ(bridged_app_->quit(), 0) << bridged_app_->output();
        }
        keyboard_.reset();
        DictationDesktopTest::TearDown();
    }

    // Every address outside this machine goes to a closed port, as on a computer offline.
    void offline() {
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            home_.set_env(name, "http://127.0.0.1:9");
        home_.set_env("no_proxy", "127.0.0.1,localhost");
        home_.set_env("NO_PROXY", "127.0.0.1,localhost");
    }

    void hold_transcribe() {
        for (unsigned key : kTranscribe)
            keyboard_->press(key);
    }
    void release_transcribe() {
        for (auto key = kTranscribe.rbegin(); key != kTranscribe.rend(); ++key)
            keyboard_->release(*key);
    }

    std::unique_ptr<XClient> keyboard_;
    std::unique_ptr<TestBridgeApp> bridged_app_;
    std::unique_ptr<WebDriverSession> browser_;
    std::unique_ptr<GtkEntryWindow> field_;
};

TEST_F(FirstRunDesktop, ANewUserDictatesIntoAGtkFieldRightAfterTheOnboarding) {
    ASSERT_FALSE(std::filesystem::exists(data_dir())) << "the home is fresh";
    bridged_app_ = std::make_unique<TestBridgeApp>(
        WIM_DAX_BINARY, home_, home_.root() / "bridge.json", TestBridgeApp::Desktop::Current);
    ASSERT_TRUE(bridged_app_->ready()) << bridged_app_->output();
    auto view = open_main_view(*bridged_app_, home_.root() / "profile-main");
    ASSERT_TRUE(view) << view.error();
    browser_ = std::move(*view);
    WebDriverSession& page = *browser_;

    wait_for(page, body_has("Local by default"), 15000);
    const auto steps = page.run("return document.querySelector('.onboarding-progress').innerText;");
    ASSERT_TRUE(steps && steps->is_string());
    EXPECT_EQ(steps->get<std::string>().find("Permissions"), std::string::npos) << *steps;
    ASSERT_NO_FATAL_FAILURE(click_button(page, "Get started"));
    wait_for(page, button_ready("Continue"), 5000);
    ASSERT_NO_FATAL_FAILURE(click_button(page, "Continue"));

    // The system recogniser is on this computer already: no download is needed.
    wait_for(page, step_shown("Pick your speech model"), 10000);
    wait_for(page, button_ready("Use this model"), 10000);
    (void)page.save_screenshot("first-run-model.png");
    ASSERT_NO_FATAL_FAILURE(click_button(page, "Use this model"));
    EXPECT_EQ(stored_setting(data_dir(), "/selected_model", "apple-speech-analyzer"),
              "apple-speech-analyzer");

    wait_for(page, step_shown("Polish your words on this computer"), 10000);
    wait_for(page, button_ready("Skip for now"), 5000);
    ASSERT_NO_FATAL_FAILURE(click_button(page, "Skip for now"));
    wait_for(page, step_shown("Dictation modes for your apps"), 5000);
    wait_for(page, "!" + body_has("Scanning installed apps..."), 10000);
    ASSERT_NO_FATAL_FAILURE(click_button(page, "Skip for now"));

    wait_for(page, step_shown("Try your first dictation"), 5000);
    const auto shown =
        page.run("return document.querySelector('[data-testid=shortcut-transcribe]').textContent;");
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_EQ(*shown, "Ctrl + Alt + Space");
    (void)page.save_screenshot("first-run-first-dictation.png");

    EXPECT_EQ(bridged_app_->output().find("cannot be held back"), std::string::npos)
        << bridged_app_->output();
    field_ = std::make_unique<GtkEntryWindow>();
    ASSERT_TRUE(field_->ready()) << field_->output();
    hold_transcribe();
    ASSERT_TRUE(bridged_app_->printed("Recording started in", 10s, 1)) << bridged_app_->output();
    const auto played = play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);  // the voice's tail through the capture path
    release_transcribe();
    ASSERT_TRUE(bridged_app_->printed("Saved transcription to history (id=1)", 30s, 1))
        << bridged_app_->output();

    wait_for(page, button_ready("Finish setup"), 10000);
    const auto heard = page.run("return document.querySelector('textarea').value;");
    ASSERT_TRUE(heard && heard->is_string());
    std::this_thread::sleep_for(500ms);  // the field reads the pasted selection
    const auto typed = field_->close();
    field_.reset();
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(typed->rfind("go forward", 0), 0u) << *typed;
    const auto rows = history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transcription_text, heard->get<std::string>());
    EXPECT_EQ(rows[0].pasted_text, typed);
    ASSERT_NO_FATAL_FAILURE(click_button(page, "Finish setup"));
    EXPECT_EQ(stored_setting(data_dir(), "/onboarding_completed", true), true);
    // Home takes over with the dictation just made; a section that fails logs why.
    EXPECT_EQ(home_failure(page, 60000), "") << bridged_app_->output();
}

}  // namespace
}  // namespace wim_dax::test
