// The Refine pages in Chromium with the real program behind the test bridge: a phrase key typed
// into its dialog is stored in the settings and refused a second time, and a Dictation Mode made
// from a template is stored by the program's write-rule commands.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/local_refine_fixture.h"
#include "app/settings_store_file.h"
#include "llm/refine_models/fake_hub.h"
#include "pages/page_steps.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "ui/window_labels.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Helpers every page script of this file starts with.
constexpr const char* kPrelude = R"(
const buttonIn = (root, text) =>
  [...root.querySelectorAll("button")].find((b) => b.textContent.trim() === text && !b.disabled);
const dialog = () => document.querySelector("[role=dialog]");
)";

class RefinePagesBrowser : public testing::Test {
protected:
    void SetUp() override {
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
        // The model files come from a hub on 127.0.0.1; the runtime has no verified build here.
        serve_hub_file(hub_, std::string("/") + kRepo + "/resolve/main/" + kFile, "GGUF weights");
        home_.set_env("WIM_DAX_HF_BASE_URL", hub_.base_url());
        write_settings_store(data_dir(), [](json& settings) {
            settings["onboarding_completed"] = true;
            settings["app_theme"] = "light";
            settings["experimental_enabled"] = true;  // the lab's Testing section is listed too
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

    void show(const std::string& section) {
        in_page(
            "window.dispatchEvent(new CustomEvent('wim-dax:navigate', { detail: { view: "
            "'refine', section: '" +
            section + "' } }));");
        wait_for(*page_, "document.querySelector('[data-section=\"" + section + "\"]') !== null",
                 10000);
    }

    // Clicks the enabled button with exactly `text` inside `root` (a page expression), once it
    // is there.
    void click(const std::string& root, const std::string& text) {
        const std::string button = "buttonIn(" + root + ", " + json(text).dump() + ")";
        wait_for(*page_,
                 "(() => {" + std::string(kPrelude) + "return " + button + " !== undefined; })()",
                 10000);
        in_page(button + ".click();");
    }

    // Focuses the field `selector` and types `text` as a keyboard's input would.
    void type_into(const std::string& selector, const std::string& text) {
        const std::string field = "document.querySelector(" + json(selector).dump() + ")";
        wait_for(*page_, field + " !== null", 10000);
        in_page(field + ".focus();");
        ASSERT_TRUE(page_->devtools("Input.insertText", {{"text", text}}));
    }

    json in_page(const std::string& body) {
        const auto done = page_->run(std::string(kPrelude) + body);
        EXPECT_TRUE(done) << done.error();
        return done ? *done : json();
    }

    static constexpr const char* kRepo = "unsloth/Qwen3.5-4B-GGUF";
    static constexpr const char* kFile = "Qwen3.5-4B-Q4_K_M.gguf";
    FakeHttpServer hub_;
    TempHome home_;
    std::unique_ptr<TestBridgeApp> app_;
    std::unique_ptr<WebDriverSession> page_;
};

TEST_F(RefinePagesBrowser, APhraseKeyIsStoredAndItsTriggerRefusedAgainInAnotherCase) {
    show("phrase-keys");
    click("document", "Add phrase key");
    type_into("#phrase-key-trigger", "coffee order");
    type_into("#phrase-key-expansion", "Large oat latte please");
    (void)page_->save_screenshot("refine_pages_phrase_key_dialog.png");
    click("dialog()", "Add phrase key");
    EXPECT_EQ(stored_setting(data_dir(), "/snippets/0/trigger", "coffee order"), "coffee order");
    EXPECT_EQ(stored_setting(data_dir(), "/snippets/0/expansion", "Large oat latte please"),
              "Large oat latte please");
    EXPECT_EQ(stored_setting(data_dir(), "/snippets/0/enabled", true), true);
    wait_for(*page_, "document.body.textContent.includes('Large oat latte please')", 5000);

    click("document", "Add phrase key");
    type_into("#phrase-key-trigger", "Coffee Order ");
    type_into("#phrase-key-expansion", "Something else");
    wait_for(*page_,
             "document.querySelector('[role=dialog]')?.textContent.includes("
             "'A phrase key already uses that spoken trigger.')",
             5000);
    EXPECT_EQ(in_page("return buttonIn(dialog(), 'Add phrase key') === undefined;"), true);
}

TEST_F(RefinePagesBrowser, AModeMadeFromTheChatTemplateIsStoredAndListed) {
    show("write-profiles");
    click("document", "Create your first mode");
    wait_for(*page_, "document.querySelector('[role=dialog]') !== null", 5000);
    in_page(
        "[...dialog().querySelectorAll('.mode-editor__template')]"
        ".find((b) => b.textContent.startsWith('Chat')).click();");
    (void)page_->save_screenshot("refine_pages_mode_editor.png");
    click("dialog()", "Save mode");
    EXPECT_EQ(stored_setting(data_dir(), "/write_rules/0/name", "Chat"), "Chat");
    EXPECT_EQ(stored_setting(data_dir(), "/write_rules/0/overrides/auto_submit", true), true);
    wait_for(*page_,
             "document.querySelector('[role=dialog]') === null && "
             "document.querySelector('[data-testid=mode-group]') !== null",
             5000);
    (void)page_->save_screenshot("refine_pages_modes_grouped.png");
}

// The settings sections of this work in the program's main window: Models & AI with its
// readiness banner, and the testing page's first leaderboard.
TEST_F(RefinePagesBrowser, ModelsAndAiShowsItsBannerAndTestingItsLeaderboard) {
    in_page(
        "window.dispatchEvent(new CustomEvent('wim-dax:navigate', { detail: { view: "
        "'settings', section: 'ai-setup' } }));");
    wait_for(*page_,
             "document.querySelector('[data-section=\"ai-setup\"] [data-testid=refinement-banner]')"
             "?.textContent.length > 0",
             10000);
    (void)page_->save_screenshot("refine_pages_models_ai.png");
    in_page(
        "window.dispatchEvent(new CustomEvent('wim-dax:navigate', { detail: { view: "
        "'settings', section: 'model-testing' } }));");
    wait_for(*page_,
             "document.querySelectorAll('[data-section=\"model-testing\"] "
             "[data-testid=leaderboard-row]').length > 0",
             10000);
    (void)page_->save_screenshot("refine_pages_testing.png");
}

// The hub window's page on its language-model tab lists the program's own refine catalogue, and
// a Wim Dax Local model set up shows the program's sentence: with the set-up's llama-server found
// beside the program the file is fetched and refused as no model; without one the runtime is
// refused first and nothing of the model is fetched.
TEST_F(RefinePagesBrowser, TheHubsLanguageModelTabListsTheRealCatalogueAndShowsTheRuntimeError) {
    auto hub = open_browser_view(*app_, home_.root() / "profile-hub", ui::kModelHubWindowLabel,
                                 "/src/detail/index.html?section=model-hub");
    ASSERT_TRUE(hub) << hub.error();
    auto& page = **hub;
    wait_for(page, "document.querySelector('[role=tab]#model-hub-tab-llm') !== null", 10000);
    ASSERT_TRUE(page.run("document.querySelector('#model-hub-tab-llm').click(); return true;"));
    wait_for(page, "document.querySelector('#model-hub-panel-llm .catalog-card') !== null", 15000);

    const auto listed = page.run(R"(
const titles = [...document.querySelectorAll('#model-hub-panel-llm .catalog-card')]
  .map((card) => card.querySelector('.catalog-card__title')?.textContent.trim());
return titles;)");
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_TRUE(listed->is_array());
    EXPECT_FALSE(listed->empty());

    const bool runtime = built_llama_server().has_value();
    const std::string label = runtime ? "Download & Use" : "Set Up & Use";
    const auto pressed = page.run(std::string("const repo = ") + json(kRepo).dump() +
                                  ", label = " + json(label).dump() + ";" + R"(
const card = [...document.querySelectorAll('#model-hub-panel-llm .catalog-card')]
  .find((c) => c.textContent.includes(repo));
const button = card && [...card.querySelectorAll('button')]
  .find((b) => b.getAttribute('aria-label') === label);
if (button) button.click();
return !!button;)");
    ASSERT_TRUE(pressed) << pressed.error();
    ASSERT_EQ(*pressed, true) << label;
    const std::string file = std::string("/") + kRepo + "/resolve/main/" + kFile;
    if (runtime) {
        wait_for(page, "document.body.textContent.includes('llama-server could not load')", 60000);
        EXPECT_FALSE(hub_.requests("GET", file).empty());
        // The shared program's log is this user's own, in the data folder.
        const fs::path log = data_dir() / "models/llm/runtime/llama.cpp/0c1e57098/linux-x64/logs" /
                             "llama-server.log";
        EXPECT_TRUE(fs::is_regular_file(log)) << log;
        EXPECT_FALSE(fs::exists(built_llama_server()->parent_path() / "logs"));
    } else {
        wait_for(page,
                 "document.body.textContent.includes("
                 "'Wim Dax Local has no llama-server: scripts/setup.sh builds one')",
                 15000);
        EXPECT_TRUE(hub_.requests("GET", file).empty());
    }
    (void)page.save_screenshot("refine_pages_hub_llm.png");
}

// The detail window's page: the refine models' toolbar sits in the header, the dictionary and
// file transcription sections are shown by name, and the hub's selection mark moves with the
// chosen tab.
TEST_F(RefinePagesBrowser, TheDetailViewHostsItsSectionsAndTheHubMarksTheChosenTab) {
    auto detail = open_browser_view(*app_, home_.root() / "profile-detail", ui::kDetailWindowLabel,
                                    "/src/detail/index.html?section=llm-models");
    ASSERT_TRUE(detail) << detail.error();
    auto& page = **detail;
    wait_for(page,
             "document.querySelector('#llm-models-section-actions "
             "select[aria-label^=\"Sort models:\"]') !== null",
             15000);
    EXPECT_EQ(*page.run("return document.querySelector('.detail-page__content "
                        "select[aria-label^=\"Sort models:\"]') === null;"),
              true);

    // Each section as the window loads it again after a reload.
    const auto navigate = [&](const std::string& section) {
        ASSERT_TRUE(page.navigate(app_->origin() + "/src/detail/index.html?section=" + section));
        wait_for(page, "document.querySelector('[data-section=\"" + section + "\"]') !== null",
                 10000);
    };
    navigate("corrections");
    wait_for(page,
             "document.body.textContent.includes('Add names, jargon, and preferred spellings so "
             "dictation uses the words that matter to you.')",
             10000);
    navigate("file-transcription");
    wait_for(page,
             "document.body.textContent.includes('Drop audio or video to transcribe, clean noise, "
             "or both.')",
             10000);
    EXPECT_EQ(*page.run("return window.location.search;"), "?section=file-transcription");

    navigate("model-hub");
    const std::string holder =
        "document.querySelector('[data-hub-tab-indicator]')?.closest('[role=tab]')?.id";
    wait_for(page, holder + " === 'model-hub-tab-stt'", 10000);
    ASSERT_TRUE(page.devtools(
        "Emulation.setDeviceMetricsOverride",
        {{"width", 1000}, {"height", 900}, {"deviceScaleFactor", 1}, {"mobile", false}}));
    for (const std::string tab :
         {"ocr", "analysis", "llm", "tts", "creative_audio", "audio_cleanup", "stt"}) {
        ASSERT_TRUE(
            page.run("document.querySelector('#model-hub-tab-" + tab + "').click(); return true;"));
        wait_for(page,
                 holder + " === 'model-hub-tab-" + tab +
                     "' && document.querySelectorAll('[data-hub-tab-indicator]').length === 1 && "
                     "!document.querySelector('#model-hub-panel-" +
                     tab + "').hidden",
                 10000);
        // For the picture: the tab's content once it has loaded (the speech tab has none yet).
        wait_for(page,
                 "(() => { const panel = document.querySelector('#model-hub-panel-" + tab +
                     "'); return panel.querySelector('.section-loading') === null && ('" + tab +
                     "' === 'tts' || panel.innerText.trim().length > 0); })()",
                 15000);
        (void)page.save_screenshot("refine_pages_hub_" + tab + ".png");
    }
}

}  // namespace
}  // namespace wim_dax::test
