// The settings view in Chromium with the real program behind the test bridge: each control
// writes what the user chose into the stored settings, the history limit keeps every entry on
// its way to a larger number, and the health report runs its checks against the program.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/dictation_fixture.h"
#include "app/settings_store_file.h"
#include "history/history_files.h"
#include "pages/page_steps.h"
#include "pages/second_client.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/pulse_daemon.h"
#include "support/temp_home.h"
#include "ui/window_labels.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;
using history::test_support::HistoryFiles;
using nlohmann::json;

const json kTab = {{"key", "Tab"}, {"code", "Tab"}, {"windowsVirtualKeyCode", 9}};
const json kEnter = {
    {"key", "Enter"}, {"code", "Enter"}, {"windowsVirtualKeyCode", 13}, {"text", "\r"}};
const json kControlKey = {
    {"key", "Control"}, {"code", "ControlLeft"}, {"windowsVirtualKeyCode", 17}};
const json kShiftKey = {{"key", "Shift"}, {"code", "ShiftLeft"}, {"windowsVirtualKeyCode", 16}};
const json kUpperK = {{"key", "K"}, {"code", "KeyK"}, {"windowsVirtualKeyCode", 75}};

json digit(char d) {
    return {{"key", std::string(1, d)},
            {"code", std::string("Digit") + d},
            {"windowsVirtualKeyCode", static_cast<int>(d)},
            {"text", std::string(1, d)}};
}

// The settings sections this view shows, in the sidebar's order.
constexpr const char* kSections[] = {
    "general",        "shortcuts", "recording-devices", "output-paste",      "corrections-settings",
    "screen-context", "privacy",   "legal-model-terms", "automation-agents", "diagnostics",
    "about"};

// Helpers every page script of this file starts with.
constexpr const char* kPrelude = R"(
const section = (id) => document.querySelector(`[data-section="${id}"]`);
const buttonIn = (root, text) =>
  [...root.querySelectorAll("button")].find((b) => b.textContent.trim().startsWith(text));
)";

// Sends `wim-dax:navigate` to the settings section `id` and answers the milliseconds until its
// header is in the page, or "timeout".
std::string show_script(const std::string& id) {
    return std::string(kPrelude) + "const id = '" + id + "';" + R"(
const header = () => section(id)?.querySelector(".section-header__title, .about-banner");
const start = performance.now();
window.dispatchEvent(new CustomEvent("wim-dax:navigate", { detail: { view: "settings", section: id } }));
if (header()) return Math.round((performance.now() - start) * 10) / 10;
return await new Promise((resolve) => {
  const seen = new MutationObserver(() => {
    if (!header()) return;
    seen.disconnect();
    resolve(Math.round((performance.now() - start) * 10) / 10);
  });
  seen.observe(document.body, { childList: true, subtree: true });
  setTimeout(() => { seen.disconnect(); resolve("timeout"); }, 10000);
});)";
}

void settings_view_settings(json& settings) {
    settings["onboarding_completed"] = true;
    settings["app_theme"] = "light";
    settings["keyboard_implementation"] = "shell";
    settings["recording_retention_period"] = "preserve_limit";
    settings["history_limit"] = 5;
    settings["experimental_enabled"] = true;  // the lab's Automation section is listed too
}

class SettingsViewBrowser : public testing::Test {
protected:
    void SetUp() override {
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
        write_settings_store(data_dir(), [this](json& settings) {
            settings_view_settings(settings);
            change_settings(settings);
        });
        app_ = std::make_unique<TestBridgeApp>(WIM_DAX_BINARY, home_, home_.root() / "bridge.json");
        ASSERT_TRUE(app_->ready()) << app_->output();
        auto browser = open_main_view(*app_, home_.root() / "profile");
        ASSERT_TRUE(browser) << browser.error();
        page_ = std::move(*browser);
        wait_for(*page_, "document.querySelector('[data-testid=workspace]') !== null", 10000);
    }
    void TearDown() override {
        page_.reset();
        if (app_) {
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        }
    }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }
    virtual void change_settings(json&) {}

    // The milliseconds from the navigation request to the section's header.
    json show(const std::string& id) {
        const auto shown = page_->run(show_script(id));
        EXPECT_TRUE(shown) << shown.error();
        EXPECT_TRUE(shown && shown->is_number()) << id << ": " << (shown ? shown->dump() : "");
        return shown ? *shown : json();
    }

    // Clicks the button of the section whose text starts with `text`, once it is there.
    void click_button(const std::string& id, const std::string& text) {
        const std::string button = "buttonIn(section('" + id + "'), '" + text + "')";
        const auto prelude = std::string(kPrelude);
        wait_for(*page_, "(() => {" + prelude + "return " + button + " !== undefined; })()", 5000);
        in_page(button + ".click();");
    }

    // Runs `body` after the helpers and expects it to finish without throwing.
    json in_page(const std::string& body) {
        const auto done = page_->run(std::string(kPrelude) + body);
        EXPECT_TRUE(done) << done.error();
        EXPECT_FALSE(done && done->is_object() && done->contains("thrown")) << done->dump();
        return done ? *done : json();
    }

    void capture_transcribe_binding() {
        wait_for(*page_,
                 "document.querySelector('[data-section=shortcuts] .shortcut-editor__keys')", 5000);
        in_page("section('shortcuts').querySelector('.shortcut-editor__keys').click();");
        key_event(*page_, kControlKey, true, kControl);
        key_event(*page_, kShiftKey, true, kControl | kShift);
        key_event(*page_, kUpperK, true, kControl | kShift);
        key_event(*page_, kUpperK, false, kControl | kShift);
        key_event(*page_, kShiftKey, false, kControl);
        key_event(*page_, kControlKey, false, 0);
    }

    void add_boost(const std::string& word) {
        const std::string field =
            "document.querySelector('input[placeholder=\"Add a name or term\"]')";
        // The field is disabled while the word before is being stored, and takes no typing then.
        wait_for(*page_, field + " !== null && !" + field + ".disabled", 30000);
        in_page(field + ".focus();");
        insert_text(word);
        press(*page_, kEnter);
        wait_for(*page_, field + ".value === '' || document.body.textContent.includes('boosts')",
                 25000);
    }

    void insert_text(const std::string& text) {
        ASSERT_TRUE(page_->devtools("Input.insertText", {{"text", text}}));
    }

    void wait_for_history_database() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(files_.db_path()) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(fs::exists(files_.db_path()));
    }

    std::size_t recordings_on_disk() const {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(files_.recordings_dir())) {
            count += entry.path().extension() == ".wav";
        }
        return count;
    }

    TempHome home_;
    HistoryFiles files_{[this] { return data_dir(); }, [this] { wait_for_history_database(); }};
    std::unique_ptr<TestBridgeApp> app_;
    std::unique_ptr<WebDriverSession> page_;
};

TEST_F(SettingsViewBrowser, TheHistoryLimitTypedAndCommittedIsStoredAndDeletesNothing) {
    for (int entry = 0; entry < 4; ++entry) {
        files_.insert_row(
            {{"title", "Unsaved memo"}, {"timestamp", std::int64_t{1767000000 + entry}}});
    }
    ASSERT_EQ(files_.row_count(), 4);
    ASSERT_EQ(recordings_on_disk(), 4u);
    show("privacy");
    in_page("document.querySelector('input[aria-label=\"History Limit\"]').focus();");
    press(*page_,
          {{"key", "a"},
           {"code", "KeyA"},
           {"windowsVirtualKeyCode", 65},
           {"commands", {"selectAll"}}},
          kControl);
    press(*page_, digit('1'));
    press(*page_, digit('5'));
    press(*page_, kTab);

    EXPECT_EQ(stored_setting(data_dir(), "/history_limit", 15), 15);
    EXPECT_EQ(files_.row_count(), 4) << app_->output();
    EXPECT_EQ(recordings_on_disk(), 4u);
}

TEST_F(SettingsViewBrowser, ClipboardOnlyStoresNoPasteAndCopiesToTheClipboard) {
    show("output-paste");
    click_button("output-paste", "Text -> Clipboard");
    EXPECT_EQ(stored_setting(data_dir(), "/paste_method", "none"), "none");
    EXPECT_EQ(stored_setting(data_dir(), "/clipboard_handling", "copy_to_clipboard"),
              "copy_to_clipboard");
}

TEST_F(SettingsViewBrowser, ABoostTypedBetweenBlanksIsStoredOnceAndTheSecondTryToasts) {
    show("corrections-settings");
    add_boost(" Kubernetes ");
    // The second try comes once the page lists the first word, as a person sees it.
    EXPECT_EQ(stored_setting(data_dir(), "/custom_words", json{"Kubernetes"}), json{"Kubernetes"});
    wait_for(*page_,
             "[...document.querySelectorAll('button.word-chip')].some((b) => "
             "b.textContent.trim() === 'Kubernetes')",
             25000);
    add_boost(" Kubernetes ");
    wait_for(*page_,
             "document.body.textContent.includes('\"Kubernetes\" is already in your boosts')",
             25000);
    EXPECT_EQ(stored_setting(data_dir(), "/custom_words", json{"Kubernetes"}), json{"Kubernetes"});
}

TEST_F(SettingsViewBrowser, FillerWordsAreStoredAsAList) {
    show("recording-devices");
    in_page("document.querySelector('textarea[aria-label=\"Custom filler words\"]').focus();");
    insert_text("um, uh\n\nlike,");
    in_page(
        "const row = document.querySelector('textarea[aria-label=\"Custom filler words\"]')"
        ".closest('.setting-row');"
        "buttonIn(row, 'Save').click();");
    const json words = {"um", "uh", "like"};
    EXPECT_EQ(stored_setting(data_dir(), "/custom_filler_words", words), words);
}

TEST_F(SettingsViewBrowser, TheTranscribeBindingCapturedInThePageIsStored) {
    show("shortcuts");
    capture_transcribe_binding();

    EXPECT_EQ(stored_setting(data_dir(), "/bindings/transcribe/current_binding", "ctrl+shift+k"),
              "ctrl+shift+k")
        << app_->output();
    EXPECT_EQ(in_page("return section('shortcuts').querySelector('.shortcut-editor__keys')"
                      ".textContent;"),
              "Ctrl + Shift + K");
    // The chord holds Ctrl+K, which elsewhere opens the command menu.
    EXPECT_EQ(in_page("return document.querySelector('.command-menu__search') !== null;"), false);
}

TEST_F(SettingsViewBrowser, RunChecksListsTheSixteenChecksWithTheSettingsStoreOk) {
    show("diagnostics");
    click_button("diagnostics", "Run checks");
    // The checks ask the running program for devices, voices and installed applications, which
    // a machine busy with a parallel run answers slowly.
    wait_for(*page_, "document.querySelectorAll('.health-report__rows li').length === 16", 60000);
    const auto settings_row = in_page(R"(
const row = document.querySelector(".health-report__rows li[data-check=settings]");
row.closest(".health-report").scrollIntoView();
return [row.querySelector("strong").textContent, row.dataset.status];)");
    EXPECT_EQ(settings_row, json({"Settings store", "ok"}));
    (void)page_->save_screenshot("settings_view_health_report.png");
}

// Every section light and dark: the time from the navigation request to its header (the first
// one loads the settings unit) and a picture of each.
TEST_F(SettingsViewBrowser, EverySectionShowsItsHeaderSoonAfterNavigation) {
    const auto bridge = bridge_address(app_->bridge());
    ASSERT_TRUE(bridge) << bridge.error();
    for (const std::string theme : {"light", "dark"}) {
        const auto changed = call_as(*bridge, std::string(ui::kMainWindowLabel),
                                     "change_app_theme_setting", {{"theme", theme}});
        ASSERT_TRUE(changed) << changed.error();
        wait_for(*page_, "document.documentElement.dataset.theme === '" + theme + "'", 3000);
        for (const std::string id : kSections) {
            const auto took = show(id);
            std::cout << "[ MEASURE  ] navigate to the " << id << " header (" << theme
                      << "): " << took << " ms\n";
            // Device lists, statuses and fonts settle before the picture.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            (void)page_->save_screenshot("settings_view_" + id + "_" + theme + ".png");
        }
    }
}

// A new user with a microphone: a shortcut of their own, clipboard only, a name among the boosts,
// one dictation, and the readiness panel turns ready once the model is loaded.
// A sway login whose compositor the program cannot reach: the diagnostics section names the
// session, the routes left and why the compositor's protocols are unknown.
class SettingsViewBrowserUnreachableWayland : public SettingsViewBrowser {
protected:
    void SetUp() override {
        home_.set_env("WAYLAND_DISPLAY", "wayland-absent");
        home_.set_env("XDG_CURRENT_DESKTOP", "sway");
        home_.unset_env("DISPLAY");
        SettingsViewBrowser::SetUp();
    }
};

TEST_F(SettingsViewBrowserUnreachableWayland, TheDiagnosticsSectionNamesTheDesktopRoutes) {
    show("diagnostics");
    wait_for(*page_, "document.querySelector('[data-testid=desktop-routes]') !== null", 10000);
    const auto routes = in_page(R"(
const panel = document.querySelector("[data-testid=desktop-routes]");
panel.scrollIntoView();
return [[...panel.querySelectorAll("dd")].map((dd) => dd.textContent),
        panel.querySelector("code")?.textContent ?? null];)");
    EXPECT_EQ(routes, json({{"wayland", "sway (wlroots)", "process-only", "none",
                             "desktop-shortcuts", "accessibility-focus"},
                            "Could not connect to the Wayland compositor 'wayland-absent': No "
                            "such file or directory."}))
        << app_->output();
    (void)page_->save_screenshot("settings_view_desktop_routes.png");
}

// A session without a screen the program may read: the screen-context section shows captures
// failing, with the reason the capture gave, not a live capture.
class SettingsViewBrowserWithoutScreen : public SettingsViewBrowser {
protected:
    void SetUp() override {
        home_.unset_env("DISPLAY");
        SettingsViewBrowser::SetUp();
    }
    void change_settings(json& settings) override {
        settings["screen_context_enabled"] = true;
        settings["screen_context_pause_on_idle"] = false;
    }
};

TEST_F(SettingsViewBrowserWithoutScreen, TheScreenContextSectionShowsCapturesFailingAndWhy) {
    show("screen-context");
    const std::string tile =
        "[...document.querySelectorAll('[data-section=screen-context] .stat-tile')]"
        ".find((t) => t.textContent.includes('Capture status'))";
    // No route reads the screen here: the status says so, and the card gives the reason.
    const std::string card = "document.querySelector('[data-testid=screen-capture-unavailable] p')";
    wait_for(*page_, card + " != null", 30000);
    const auto shown = in_page("const tile = " + tile + R"(;
return [tile.querySelector(".stat-tile__value").textContent,
        )" + card + R"(.textContent,
        section("screen-context").querySelector(".section-header").textContent];)");
    ASSERT_TRUE(shown.is_array()) << shown.dump();
    EXPECT_EQ(shown[0], "Not available") << app_->output();
    EXPECT_EQ(shown[1],
              "Wim Dax cannot read this screen: screen capture needs an X11 "
              "display, a wlroots compositor with grim or a desktop portal that takes "
              "screenshots, and this session offers none of them.");
    EXPECT_EQ(shown[2].get<std::string>().find("Live"), std::string::npos) << shown.dump();
    (void)page_->save_screenshot("settings_view_screen_context_failing.png");
}

class SettingsViewBrowserNewUser : public SettingsViewBrowser {
protected:
    void SetUp() override {
        home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug");
        pulse_.emplace(home_);
        if (!pulse_->ready()) {
            GTEST_SKIP() << pulse_->failure();
        }
        SettingsViewBrowser::SetUp();
    }
    void TearDown() override {
        SettingsViewBrowser::TearDown();
        pulse_.reset();
    }
    void change_settings(json& settings) override { offline_dictation(settings); }
    std::string readiness() {
        return in_page(
                   "return document.querySelector('[data-testid=readiness-status]')"
                   "?.textContent ?? null;")
            .dump();
    }

    std::optional<PulseDaemon> pulse_;
};

TEST_F(SettingsViewBrowserNewUser, TheReadinessPanelTurnsReadyAfterTheFirstDictation) {
    show("shortcuts");
    capture_transcribe_binding();
    EXPECT_EQ(stored_setting(data_dir(), "/bindings/transcribe/current_binding", "ctrl+shift+k"),
              "ctrl+shift+k");
    show("output-paste");
    click_button("output-paste", "Text -> Clipboard");
    EXPECT_EQ(stored_setting(data_dir(), "/paste_method", "none"), "none");
    show("corrections-settings");
    add_boost("Marisol");
    EXPECT_EQ(stored_setting(data_dir(), "/custom_words", json{"Marisol"}), json{"Marisol"});

    show("output-paste");
    wait_for(*page_, "document.querySelector('[data-gate=stt_model]')?.dataset.state === 'warning'",
             5000);
    std::cout << "[ SEEN     ] readiness before the first dictation: " << readiness() << "\n";
    (void)page_->save_screenshot("settings_view_readiness_before.png");

    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->printed("Recording started in", std::chrono::seconds(10), 1))
        << app_->output();
    const auto played = play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->printed("Saved transcription to history (id=1)", std::chrono::seconds(30), 1))
        << app_->output();

    // The panel reads the loaded model again every 30 s.
    wait_for(*page_,
             "document.querySelector('[data-testid=readiness-status]')?.textContent === 'Ready'",
             45000);
    std::cout << "[ SEEN     ] readiness after it: " << readiness() << "\n";
    (void)page_->save_screenshot("settings_view_readiness_after.png");
}

}  // namespace
}  // namespace wim_dax::test
