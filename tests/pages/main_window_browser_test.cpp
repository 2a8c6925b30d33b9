// The main window's pages in Chromium with the real program behind the test bridge: Home lists
// what the history holds on disk, and its star changes the stored entry.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings_store_file.h"
#include "history/history_files.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "ui/window_labels.h"

namespace wim_dax::test {
namespace {

using history::test_support::HistoryFiles;
using nlohmann::json;

// Waits up to `ms` for `condition` to hold; answers the page's time since navigation then, or
// "timeout".
std::string wait_script(const std::string& condition, int ms) {
    return "const start = performance.now();"
           "while (performance.now() - start < " +
           std::to_string(ms) + ") { if (" + condition +
           ") return Math.round(performance.now());"
           "  await new Promise((r) => setTimeout(r, 10)); }"
           "return 'timeout';";
}

void completed_onboarding(json& settings) {
    settings["onboarding_completed"] = true;
    settings["app_theme"] = "light";
}

// The stored `app_theme` once it reads `wanted`, within a few seconds; else the last read.
std::string stored_theme(const std::filesystem::path& data_dir, const std::string& wanted) {
    std::string theme;
    for (int tries = 0; tries < 250 && theme != wanted; ++tries) {
        std::ifstream file(data_dir / "settings_store.json");
        const auto stored = json::parse(file, nullptr, false);
        if (stored.is_object() && stored.contains("settings")) {
            theme = stored["settings"].value("app_theme", "");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return theme;
}

void press(WebDriverSession& page, const json& key, int modifiers = 0) {
    json down = key;
    down["type"] = "keyDown";
    down["modifiers"] = modifiers;
    json up = down;
    up["type"] = "keyUp";
    up.erase("text");
    ASSERT_TRUE(page.devtools("Input.dispatchKeyEvent", down));
    ASSERT_TRUE(page.devtools("Input.dispatchKeyEvent", up));
}

class MainWindowBrowser : public testing::Test {
protected:
    void SetUp() override {
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
    }
    // Starts the program on settings with the onboarding done, or on a fresh home.
    void start(bool onboarded) {
        if (onboarded) {
            write_settings_store(data_dir(), completed_onboarding);
        }
        app_ = std::make_unique<TestBridgeApp>(WIM_DAX_BINARY, home_, home_.root() / "bridge.json");
        ASSERT_TRUE(app_->ready()) << app_->output();
    }
    void TearDown() override {
        if (app_) {
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        }
    }

    std::filesystem::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }

    // The program makes `history.db` as it starts; rows go in once it is there.
    void wait_for_history_database() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(files_.db_path()) &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(std::filesystem::exists(files_.db_path()));
    }

    std::unique_ptr<WebDriverSession> open_main() {
        auto browser =
            open_browser_view(*app_, home_.root() / "profile-main", ui::kMainWindowLabel, "/");
        EXPECT_TRUE(browser) << browser.error();
        return browser ? std::move(*browser) : nullptr;
    }

    static json wait_for(WebDriverSession& page, const std::string& condition, int ms) {
        const auto took = page.run(wait_script(condition, ms));
        EXPECT_TRUE(took) << took.error();
        EXPECT_TRUE(took && took->is_number()) << condition;
        return took ? *took : json();
    }

    TempHome home_;
    HistoryFiles files_{[this] { return data_dir(); }, [this] { wait_for_history_database(); }};
    std::unique_ptr<TestBridgeApp> app_;
};

TEST_F(MainWindowBrowser, AFreshHomeOpensTheOnboardingWhoseSwatchStoresTheTheme) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    auto main = open_main();
    ASSERT_TRUE(main);
    wait_for(*main, "document.body.textContent.includes('Local by default')", 10000);
    (void)main->save_screenshot("main_window_onboarding_welcome.png");
    ASSERT_TRUE(
        main->run("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Get "
                  "started').click();"));
    wait_for(*main, "document.querySelector('button[aria-label=\"Choose Light theme\"]') !== null",
             3000);
    ASSERT_TRUE(
        main->run("document.querySelector('button[aria-label=\"Choose Light theme\"]').click();"));
    EXPECT_EQ(stored_theme(data_dir(), "light"), "light");
    wait_for(*main, "document.documentElement.dataset.theme === 'light'", 3000);
    (void)main->save_screenshot("main_window_onboarding_appearance.png");
}

TEST_F(MainWindowBrowser, HomeListsTheStoredEntryAndItsStarSavesIt) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    const auto id = files_.insert_row({{"title", "Stored memo"},
                                       {"transcription_text", "Buy oat milk on the way home."},
                                       {"timestamp", std::int64_t{1767000000}}});
    auto main = open_main();
    ASSERT_TRUE(main);
    const auto loaded = wait_for(*main,
                                 "document.querySelector('[data-testid=history-entries]')"
                                 "?.textContent.includes('Buy oat milk on the way home')",
                                 10000);
    std::cout << "[ MEASURE  ] navigation to a listed Home: " << loaded << " ms\n";
    (void)main->save_screenshot("main_window_home.png");

    ASSERT_TRUE(
        main->run("document.querySelector('button[aria-label=\"Save transcription\"]').click();"));
    wait_for(*main, "document.querySelector('button[aria-label=\"Remove from saved\"]') !== null",
             5000);
    EXPECT_EQ(files_.integer_column(id, "saved"), 1);
}

TEST_F(MainWindowBrowser, CtrlKFindsATheme) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    auto main = open_main();
    ASSERT_TRUE(main);
    wait_for(*main, "document.querySelector('[data-testid=workspace]') !== null", 5000);
    constexpr int kControl = 2;
    press(*main, {{"key", "k"}, {"code", "KeyK"}, {"windowsVirtualKeyCode", 75}}, kControl);
    wait_for(*main, "document.activeElement?.classList.contains('command-menu__search')", 2000);
    ASSERT_TRUE(main->devtools("Input.insertText", {{"text", "ocean"}}));
    (void)main->save_screenshot("main_window_command_menu.png");
    press(*main,
          {{"key", "Enter"}, {"code", "Enter"}, {"windowsVirtualKeyCode", 13}, {"text", "\r"}});
    EXPECT_EQ(stored_theme(data_dir(), "ocean"), "ocean");
    wait_for(*main, "document.documentElement.dataset.theme === 'ocean'", 3000);
}

TEST_F(MainWindowBrowser, TheWorkspaceAppearsWithinASecondOfNavigation) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    auto main = open_main();
    ASSERT_TRUE(main);
    const auto shown =
        wait_for(*main, "document.querySelector('[data-testid=workspace]') !== null", 5000);
    std::cout << "[ MEASURE  ] navigation to the workspace: " << shown << " ms\n";
    ASSERT_TRUE(shown.is_number());
    EXPECT_LT(shown.get<int>(), 1000);
}

}  // namespace
}  // namespace wim_dax::test
