// The main window's pages in Chromium with the real program behind the test bridge: Home lists
// what the history holds on disk, and its star changes the stored entry; a refined text waits in
// the preview dialog; an update from a release manifest is offered; a new user walks the
// onboarding to a first dictation.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings_store_file.h"
#include "history/history_files.h"
#include "history/history_schema.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/fake_http_server.h"
#include "support/microphone_playback.h"
#include "support/process.h"
#include "support/pulse_daemon.h"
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

// Clicks the first button whose text is `text`; false when there is none.
std::string click_script(const std::string& text) {
    return "const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() "
           "=== " +
           json(text).dump() + " && !b.disabled); if (b) b.click(); return !!b;";
}

// A script condition: a button with this text is there and enabled.
std::string button_ready(const std::string& text) {
    return "[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === " +
           json(text).dump() + " && !b.disabled)";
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
        launch();
    }
    void launch() {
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

    // At about the main window's size. With a `view_bridge` the test answers the calls it puts
    // in `window.__fake`.
    std::unique_ptr<WebDriverSession> open_main(const std::string& view_bridge = {}) {
        auto browser = open_main_view(*app_, home_.root() / "profile-main", view_bridge);
        EXPECT_TRUE(browser) << browser.error();
        return browser ? std::move(*browser) : nullptr;
    }

    void click(WebDriverSession& page, const std::string& text) {
        const auto clicked = page.run(click_script(text));
        ASSERT_TRUE(clicked && *clicked == true) << "no button " << text;
    }

    static json wait_for(WebDriverSession& page, const std::string& condition, int ms) {
        const auto took = page.run(wait_script(condition, ms));
        EXPECT_TRUE(took) << took.error();
        EXPECT_TRUE(took && took->is_number()) << condition;
        return took ? *took : json();
    }

    // A history of `count` entries, newest first an hour apart, as the program saves them (with
    // their titles, so that no read fills them in): written before the program starts, each row
    // with a recording so that none is dropped.
    void write_history(int count) {
        std::filesystem::create_directories(data_dir());
        std::string sql = "BEGIN;";
        for (int step = 1; step <= history::kHistorySchemaVersion; ++step) {
            sql += history::history_schema_step(step) + ";";
        }
        sql += fmt::format(
            "PRAGMA user_version = {};"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {})"
            " INSERT INTO transcription_history (file_name, timestamp, title, transcription_text,"
            " duration_ms, display_title, display_title_source) SELECT 'row-' || i || '.wav',"
            " 1767000000 - i * 3500, '', 'Harbour ferry times for trip ' || i || '.', 2000,"
            " 'Harbour ferry times', 'heuristic' FROM n;"
            "COMMIT;",
            history::kHistorySchemaVersion, count - 1);
        files_.execute(sql);
        ASSERT_NO_FATAL_FAILURE(files_.write_recording("row-0.wav", 1600));
        for (int i = 1; i < count; ++i) {
            std::filesystem::create_hard_link(
                files_.recordings_dir() / "row-0.wav",
                files_.recordings_dir() / fmt::format("row-{}.wav", i));
        }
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

// The figure is a benchmark (under a second on an idle machine); the bound only catches a page
// that never gets there, since the whole suite shares the processor with this browser.
TEST_F(MainWindowBrowser, TheWorkspaceAppearsAfterNavigation) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    auto main = open_main();
    ASSERT_TRUE(main);
    const auto shown =
        wait_for(*main, "document.querySelector('[data-testid=workspace]') !== null", 20000);
    std::cout << "[ MEASURE  ] navigation to the workspace: " << shown << " ms\n";
    ASSERT_TRUE(shown.is_number());
    EXPECT_LT(shown.get<int>(), 20000);
}

// Home over a history of a thousand entries: the first page of rows, then the cards that read all
// of them. The figures are benchmarks; the bound only catches a page that never arrives, since the
// whole suite shares the processor with this browser.
TEST_F(MainWindowBrowser, HomeShowsTheFirstPageOfAThousandEntriesAndCardsOverAll) {
    ASSERT_NO_FATAL_FAILURE(write_history(1000));
    ASSERT_NO_FATAL_FAILURE(start(true));
    ASSERT_EQ(files_.row_count(), 1000);
    // Every call still goes to the program; the page's clock notes when each was answered, and
    // when the rows and the cards' word were first in the document (polling from the test would
    // add the driver's round trips).
    auto main = open_main(view_bridge_to_program(*app_, ui::kMainWindowLabel) + R"js(
(() => {
  const bridge = window.webkit.messageHandlers.bridge;
  const post = bridge.postMessage;
  window.__answered = {};
  bridge.postMessage = async (message) => {
    const sent = performance.now();
    const answer = await post(message);
    window.__answered[message.cmd] ??= { sent, answered: performance.now() };
    return answer;
  };
  window.__shown = {};
  const shown = {
    rows: () => document.querySelectorAll("[data-testid=history-entries] .history-day__rows > *").length === 50,
    cards: () => [...document.querySelectorAll(".home-card__detail")].some((d) => d.textContent.includes("Fav word: Harbour")),
  };
  new MutationObserver((_, observer) => {
    for (const [name, seen] of Object.entries(shown)) {
      if (!(name in window.__shown) && seen()) window.__shown[name] = performance.now();
    }
    if (Object.keys(window.__shown).length === 2) observer.disconnect();
  }).observe(document, { childList: true, subtree: true, characterData: true });
})();
)js");
    ASSERT_TRUE(main);
    // The cards take the favourite word from the read of every entry, not from the page.
    ASSERT_TRUE(wait_for(*main, "window.__shown.rows && window.__shown.cards", 20000).is_number());
    const auto times = main->run(
        "return [window.__shown.rows, window.__shown.cards, "
        "...['get_history_entries_page', 'get_history_entries'].flatMap((c) => "
        "[window.__answered[c].sent, window.__answered[c].answered])].map(Math.round);");
    ASSERT_TRUE(times && times->size() == 6) << times.error();
    const auto at = [&](std::size_t i) { return (*times)[i].get<int>(); };
    const int rows = at(0);
    std::cout << "[ MEASURE  ] Home over 1,000 history entries: the first 50 rows at " << rows
              << " ms after navigation, " << rows - at(3) << " ms after their page arrived ("
              << at(3) - at(2) << " ms in the program); the cards over all 1,000 at " << at(1)
              << " ms, " << at(1) - at(5) << " ms after the entries arrived (" << at(5) - at(4)
              << " ms in the program)\n";
    (void)main->save_screenshot("40-home-thousand-entries.png");
    EXPECT_LT(rows, 20000);
    const auto listed = main->run(
        "return document.querySelectorAll('[data-testid=history-entries] .history-day__rows > "
        "*').length;");
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, 50) << "Home shows one page, not the whole history";
}

// The pipeline's preview request as `PreviewManager` sends it: the dialog shows the refined text
// and its buttons; Apply sends the edited text to the program, whose refusal of an unknown
// request stays in the dialog, and an accepted answer closes it.
TEST_F(MainWindowBrowser, APreviewRequestWaitsInTheDialogUntilApplied) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    auto main = open_main(view_bridge_to_program(*app_, ui::kMainWindowLabel));
    ASSERT_TRUE(main);
    wait_for(*main, "document.querySelector('[data-testid=workspace]') !== null", 20000);
    const json request = {{"request_id", "preview-7"},
                          {"source_text", "um so the the meeting is moved to friday"},
                          {"preview_text", "The meeting is moved to Friday."},
                          {"translated_text", nullptr},
                          {"destination_label", nullptr},
                          {"origin", nullptr}};
    ASSERT_TRUE(main->run("__emit('post-process-preview-request', " + request.dump() + ");"));
    wait_for(*main, "document.querySelector('.preview-dialog') !== null", 5000);
    const auto shown = main->run(
        "const d = document.querySelector('.preview-dialog');"
        "return { title: d.querySelector('h2').textContent,"
        "  fields: [...d.querySelectorAll('textarea')].map((t) => t.value),"
        "  buttons: [...d.querySelectorAll('button')].map((b) => b.textContent.trim()),"
        "  overflow: d.scrollWidth - d.clientWidth };");
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_EQ((*shown)["title"], "Review Refined Text");
    EXPECT_EQ((*shown)["fields"], json::array({request["source_text"], request["preview_text"]}));
    EXPECT_EQ((*shown)["buttons"], json::array({"Play", "Stop", "Cancel", "Apply"}));
    EXPECT_EQ((*shown)["overflow"], 0) << "the text fields fit the dialog's width";
    (void)main->save_screenshot("40-preview-dialog.png");

    // Typed at the end of the edited text, as a user adds a word.
    ASSERT_TRUE(
        main->run("const t = [...document.querySelectorAll('.preview-dialog textarea')].at(-1);"
                  "t.focus(); t.setSelectionRange(t.value.length, t.value.length);"));
    ASSERT_TRUE(main->devtools("Input.insertText", {{"text", " Thanks."}}));
    ASSERT_NO_FATAL_FAILURE(click(*main, "Apply"));
    wait_for(*main, "document.querySelector('.preview-dialog [role=alert]') !== null", 5000);
    const auto refused =
        main->run("return document.querySelector('.preview-dialog [role=alert]').textContent;");
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "Preview request 'preview-7' not found");
    const auto sent = main->run(
        "return window.__calls.filter((c) => c.cmd === 'resolve_post_process_preview')"
        ".map((c) => c.args);");
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, json::array({{{"requestId", "preview-7"},
                                   {"accepted", true},
                                   {"finalText", "The meeting is moved to Friday. Thanks."}}}));

    ASSERT_TRUE(
        main->run("window.__fake.resolve_post_process_preview = async () => "
                  "({ status: 'ok', data: null });"));
    wait_for(*main, button_ready("Apply"), 5000);
    ASSERT_NO_FATAL_FAILURE(click(*main, "Apply"));
    wait_for(*main, "document.querySelector('.preview-dialog') === null", 5000);
}

// A release manifest on 127.0.0.1 offers 9.9.9: the title bar's button opens the dialog with the
// version and the notes below their heading line, and no verified line before a download.
TEST_F(MainWindowBrowser, AnUpdateInTheManifestIsOfferedWithItsVersionAndNotes) {
    FakeHttpServer server;
    server.on(
        "GET", "/latest.json",
        ScriptedResponse{
            .body = json{{"version", "9.9.9"},
                         {"notes", "v9.9.9\n\nDictation starts faster.\nA new Ocean theme."},
                         {"pub_date", "2026-12-01T00:00:00Z"},
                         {"platforms",
                          {{"linux-x86_64",
                            {{"url", server.base_url() + "/wim_dax"}, {"signature", "unused"}}}}}}
                        .dump()});
    home_.set_env("WIM_DAX_UPDATE_ENDPOINT", server.base_url() + "/latest.json");
    ASSERT_NO_FATAL_FAILURE(start(true));
    auto main = open_main();
    ASSERT_TRUE(main);
    // The silent check runs 2.5 s after the title bar appears.
    wait_for(*main,
             "document.querySelector('button[aria-label=\"Update to Wim Dax 9.9.9\"]') !== null",
             15000);
    ASSERT_TRUE(main->run(
        "document.querySelector('button[aria-label=\"Update to Wim Dax 9.9.9\"]').click();"));
    wait_for(*main, "document.querySelector('.update-dialog') !== null", 3000);
    (void)main->save_screenshot("40-update-dialog.png");
    const auto dialog = main->run("return document.querySelector('.update-dialog').innerText;");
    ASSERT_TRUE(dialog && dialog->is_string());
    const auto text = dialog->get<std::string>();
    EXPECT_NE(text.find("9.9.9"), std::string::npos) << text;
    EXPECT_NE(text.find("What's new"), std::string::npos) << text;
    EXPECT_NE(text.find("Dictation starts faster.\nA new Ocean theme."), std::string::npos) << text;
    EXPECT_EQ(text.find("v9.9.9"), std::string::npos) << "the heading line of the notes is dropped";
    EXPECT_EQ(text.find("Signed & verified"), std::string::npos) << text;
    EXPECT_NE(text.find("Install & restart"), std::string::npos) << text;
    EXPECT_GE(server.requests("GET", "/latest.json").size(), 1u);
}

// First start as a new user: a theme, each setup step, a dictation toggled by the shortcut's
// signal into a microphone of the test's own, success on the last step, and the entry in Home.
TEST_F(MainWindowBrowser, ANewUserFinishesTheOnboardingWithAFirstDictationShownInHome) {
    PulseDaemon pulse(home_);
    if (!pulse.ready()) {
        GTEST_SKIP() << pulse.failure();
    }
    home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug");
    FakeHttpServer no_refine_engine;
    home_.set_env("WIM_DAX_OLLAMA_URL", no_refine_engine.base_url());
    write_settings_store(data_dir(), offline_dictation);
    ASSERT_NO_FATAL_FAILURE(launch());
    auto main = open_main();
    ASSERT_TRUE(main);
    wait_for(*main, "document.body.textContent.includes('Local by default')", 10000);
    (void)main->save_screenshot("40-onboarding-welcome.png");
    ASSERT_NO_FATAL_FAILURE(click(*main, "Get started"));
    wait_for(*main, "document.querySelector('button[aria-label=\"Choose Ocean theme\"]') !== null",
             3000);
    ASSERT_TRUE(
        main->run("document.querySelector('button[aria-label=\"Choose Ocean theme\"]').click();"));
    wait_for(*main, "document.documentElement.dataset.theme === 'ocean'", 3000);
    (void)main->save_screenshot("40-onboarding-appearance.png");
    ASSERT_NO_FATAL_FAILURE(click(*main, "Continue"));

    // Nothing can be downloaded here; the recogniser the settings name needs no download.
    wait_for(*main, "document.body.textContent.includes('Pick your speech model')", 10000);
    wait_for(*main, button_ready("Skip for now"), 10000);
    // The line under the heading agrees with the recogniser that is ready.
    wait_for(*main, "document.body.textContent.includes('Your speech model is ready')", 10000);
    EXPECT_EQ(main->run("return document.querySelector('.onboarding-step > p').textContent;")
                  .value_or(nullptr),
              "Wim Dax recognises speech on this computer, and a speech model is ready to use.");
    (void)main->save_screenshot("40-onboarding-model.png");
    ASSERT_NO_FATAL_FAILURE(click(*main, "Skip for now"));
    // Wim Dax Local where the set-up's llama-server is found, Ollama where it is installed.
    wait_for(*main, "document.body.textContent.includes('Polish your words on this computer')",
             10000);
    wait_for(*main, "!document.body.textContent.includes('Checking for a local refine engine...')",
             10000);
    (void)main->save_screenshot("40-onboarding-refine.png");
    ASSERT_NO_FATAL_FAILURE(click(*main, "Skip for now"));
    wait_for(*main, "document.body.textContent.includes('Dictation modes for your apps')", 5000);
    wait_for(*main, "!document.body.textContent.includes('Scanning installed apps...')", 10000);
    (void)main->save_screenshot("40-onboarding-modes.png");
    ASSERT_NO_FATAL_FAILURE(click(*main, "Skip for now"));
    wait_for(*main, button_ready("Troubleshoot"), 5000);
    (void)main->save_screenshot("40-onboarding-first-dictation.png");

    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->printed("Recording started in", std::chrono::seconds(10), 1))
        << app_->output();
    const auto played =
        run_process(microphone_raw_playback("/usr/share/pocketsphinx/test/data/goforward.raw"));
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the voice's tail
    app_->send_signal(SIGUSR2);
    wait_for(*main, button_ready("Finish setup"), 30000);
    const auto field = main->run("return document.querySelector('textarea').value;");
    ASSERT_TRUE(field && field->is_string());
    // The recogniser hears the recording well, if not always word for word under load.
    const auto heard = field->get<std::string>();
    EXPECT_EQ(heard.rfind("go forward", 0), 0u) << heard;
    (void)main->save_screenshot("40-onboarding-success.png");

    ASSERT_NO_FATAL_FAILURE(click(*main, "Finish setup"));
    wait_for(*main,
             "document.querySelector('[data-testid=history-entries]')?.textContent.includes(" +
                 json(heard).dump() + ")",
             10000);
    (void)main->save_screenshot("40-home-first-dictation.png");
    std::ifstream file(data_dir() / "settings_store.json");
    const auto stored = json::parse(file, nullptr, false);
    ASSERT_TRUE(stored.is_object() && stored.contains("settings"));
    EXPECT_EQ(stored["settings"].value("onboarding_completed", false), true);
    EXPECT_EQ(stored["settings"].value("app_theme", ""), "ocean");
}

}  // namespace
}  // namespace wim_dax::test
