// The built main and detail pages in Chromium with the real program behind the test bridge:
// started with light, German and 120 % text, then changed from a second client.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings_store_file.h"
#include "pages/page_steps.h"
#include "pages/second_client.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "ui/window_labels.h"

namespace wim_dax::test {
namespace {

using nlohmann::json;

constexpr const char* kLooks = R"(
const root = document.documentElement;
return {
  lang: root.lang,
  dir: root.dir,
  theme: root.dataset.theme ?? null,
  bg: getComputedStyle(root).getPropertyValue("--bg").trim(),
  fontSize: getComputedStyle(root).fontSize,
};)";

// Each theme's principal colours, as the style sheet gives them in this browser.
constexpr const char* kPalettes = R"(
const names = ["--bg", "--panel-bg", "--card", "--text", "--muted", "--border", "--accent",
  "--accent-foreground", "--accent-2", "--accent-gold", "--accent-teal", "--danger", "--success",
  "--warning", "--info", "--voice"];
const root = document.documentElement;
const before = root.getAttribute("data-theme");
const got = {};
for (const theme of THEMES) {
  if (theme === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", theme);
  const style = getComputedStyle(root);
  got[theme] = names.map((name) => style.getPropertyValue(name).trim()).join(" ");
}
root.setAttribute("data-theme", before);
return got;)";

// Each string holds sixteen values joined by single spaces, in the order of `names` in kPalettes:
// in `light`, the first, #f8f5f0, is `--bg` and the seventh, #27408b, is `--accent`. Custom
// properties are compared as text, so `#fff` and `#ffffff` would differ. The `system` row equals
// `light` because it is read before the test emulates a dark system.
const json kPrincipalColours = {
    {"system",
     "#f8f5f0 #faf7f2 #fff #2c2418 #5d5248 #e0d6ca #27408b #fff #305f9f #d89a5c #2f7d72 #b73535 "
     "#286c4b #7d5b15 #305f9f #b07830"},
    {"light",
     "#f8f5f0 #faf7f2 #fff #2c2418 #5d5248 #e0d6ca #27408b #fff #305f9f #d89a5c #2f7d72 #b73535 "
     "#286c4b #7d5b15 #305f9f #b07830"},
    {"dark",
     "#0a0b0d #101113 #1c1d20 #f7f8f8 #b4b6ba #ffffff0f #7b9ce8 #07111f #64b5d9 #d89a5c #4da89b "
     "#ef7b7b #6bc08c #d7af55 #64b5d9 #d89a5c"},
    {"sepia",
     "#f7efe3 #fcf5eb #fffaf3 #3b2d1d #634c3a #deceba #7c4c2e #fff #9a6a3c #d8a55b #3f7f73 #b83333 "
     "#2a6f4d #7a5812 #28568f #b07830"},
    {"ocean",
     "#eef5fb #f3f8fd #fff #183046 #3a5d78 #cddbeb #1f5d8f #fff #2a7eab #e2a95e #2d8d88 #b03232 "
     "#286f4b #785612 #285f8c #c58a3e"},
    {"rose",
     "#fbf2f4 #fdf6f8 #fff #3a2430 #63475a #e4cfd8 #9a3f66 #fff #b65d7e #d69e5a #3f8b84 #b23535 "
     "#2b704b #805d14 #28568f #b7803a"},
    {"aurora",
     "#0d111b #151c28 #1e2635 #f4f8fb #b2beca #e2f7f31f #80d8ca #061313 #a8a1ff #e2b26d #72d1bf "
     "#f49a9a #83d8a0 #e4bd6c #8bd0ef #e2b26d"},
    {"lagoon",
     "#eefaf7 #f5fbfa #fff #183332 #3e615e #c3dedb #14756f #fff #326db3 #c4933c #238d80 #ad3434 "
     "#286f4b #765511 #28639b #b88235"},
    {"daybreak",
     "#fbf3ed #fff8f2 #fffdfb #2d2931 #5c5364 #decfc7 #27619d #fff #a44f65 #c4873e #31847b #ad3434 "
     "#2b704b #765511 #27619d #b77b37"},
    {"ember",
     "#17131d #211a22 #2d222a #fff4f0 #cdb8b3 #ffe8e01f #f0a36a #1a0f0b #dc8aa3 #e6b86f #76c7b5 "
     "#f69a9a #87d79f #edc268 #92cdf0 #e6b86f"},
    {"galaxy",
     "#120026 #1f1035 #2a1748 #fff7ff #d9c5ef #ffdcff24 #ff72df #1a0824 #a78bfa #f2c86d #68e4dc "
     "#ff9cac #83e1a7 #f4ce6f #9ad5ff #f2c86d"},
    {"forest",
     "#eef5ef #f4f9f4 #fff #1f3224 #455949 #c7d8c8 #2f6c4a #fff #2f7f6f #c2944b #2d8f7a #a63838 "
     "#2a704d #7c5c12 #3b6f8d #a3773d"},
    {"graphite",
     "#111317 #1c222c #242b36 #eef2f8 #a8b3c4 #3a4557 #87a5d8 #07111f #76c0d9 #d6a767 #5eb4a5 "
     "#f49a9a #76bf97 #d8b66d #74aecd #d3a06d"},
    {"slate",
     "#141922 #1f2a3a #273448 #eff5ff #afbdd3 #3f546f #a9c4f3 #07111f #73bfd8 #d7ab6f #66b6a9 "
     "#ffa0a0 #78d89d #ffd06a #86cff0 #d2a06c"},
    {"solarized",
     "#f6f0e3 #faf5ea #fffdf8 #30434f #4f626e #d6c9ad #2a628f #fff #27807c #b88935 #2d8f7a #a12f2f "
     "#287046 #7b5816 #2a628f #ac7b35"},
};

// Holds one running program per test, to which both the browser pages and the second client
// connect. The home is declared before the program, so it is destroyed after it.
class FoundationsBrowser : public testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs.
    void SetUp() override {
        // `command -v` is built into the shell, hence the call through `sh`.
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
        // The settings are written before the program starts, so that its first read of the store
        // finds them.
        write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", foundations_settings);
        app_ = std::make_unique<TestBridgeApp>(WIM_DAX_BINARY, home_, home_.root() / "bridge.json");
        ASSERT_TRUE(app_->ready()) << app_->output();
        auto address = bridge_address(app_->bridge());
        ASSERT_TRUE(address) << address.error();
        bridge_ = *address;
    }
    void TearDown() override {
        // The pointer is null when SetUp skipped the test before starting the program. The pages
        // are locals of the test bodies, so they are gone by the time the program is asked to
        // quit.
        if (app_) {
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        }
    }

    // Gives each label its own browser profile under the temporary home, so two pages can be open
    // at once without sharing one. A failure is recorded without ending the test, since a gtest
    // ASSERT cannot be used in a function that returns a value; callers must check for null.
    std::unique_ptr<WebDriverSession> open(std::string_view label, const std::string& path) {
        auto browser =
            open_browser_view(*app_, home_.root() / ("profile-" + std::string(label)), label, path);
        EXPECT_TRUE(browser) << browser.error();
        return browser ? std::move(*browser) : nullptr;
    }

    // Runs `script` and expects it to answer with a number of milliseconds within `ms`.
    static void expect_within(WebDriverSession& page, const std::string& condition, int ms) {
        // An ASSERT in this helper returns from the helper alone, so a loop over pages goes on to
        // the next page after a failure.
        const auto took = page.run(wait_script(condition, ms));
        ASSERT_TRUE(took) << took.error();
        EXPECT_TRUE(took->is_number()) << condition << ": " << *took;
    }

    // Sends the command over `bridge_` under the main window's label, not from either open page. A
    // page that shows the new value afterwards has therefore learned of it from the program.
    void change(const std::string& command, const json& args) {
        // Two checks are needed: the call itself can fail, and a call that got through can still
        // carry a status other than `ok`.
        const auto answer = call_as(bridge_, std::string(ui::kMainWindowLabel), command, args);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ((*answer)["status"], "ok") << answer->dump();
    }

    TempHome home_;
    std::unique_ptr<TestBridgeApp> app_;
    BridgeAddress bridge_;
};

TEST_F(FoundationsBrowser, TheSettingsStyleTheMainAndDetailPagesAndChangesReachBoth) {
    auto main = open(ui::kMainWindowLabel, "/");
    auto detail = open(ui::kDetailWindowLabel, "/src/detail/index.html");
    ASSERT_TRUE(main && detail);
    for (auto* page : {main.get(), detail.get()}) {
        // Neither page has been touched yet, so German and the light theme can only come from the
        // stored settings.
        expect_within(*page,
                      "document.documentElement.lang === 'de' && "
                      "document.documentElement.dataset.theme === 'light'",
                      5000);
    }
    const auto looks = main->run(kLooks);
    ASSERT_TRUE(looks) << looks.error();
    // 20.4px is 17px at 120 % (17 × 1.2). The extra parentheses keep the macro from splitting the
    // braced list at its commas.
    EXPECT_EQ(*looks, (json{{"lang", "de"},
                            {"dir", "ltr"},
                            {"theme", "light"},
                            {"bg", "#f8f5f0"},
                            {"fontSize", "20.4px"}}));
    (void)main->save_screenshot("foundations_browser_light.png");

    // The bundled fonts load from the page's own origin.
    const auto fonts = main->run(R"(
const faces = [];
for (const font of ["400 16px Inter", "600 16px Outfit", "400 16px 'JetBrains Mono'"]) {
  faces.push((await document.fonts.load(font)).length);
}
return faces;)");
    ASSERT_TRUE(fonts) << fonts.error();
    // `document.fonts.load` resolves to the font faces that match, so each 1 is one declared face.
    // A family without a declared face would give 0, even if the system has that font installed.
    EXPECT_EQ(*fonts, json({1, 1, 1}));

    change("change_app_theme_setting", {{"theme", "dark"}});
    for (auto* page : {main.get(), detail.get()}) {
        // Checks the computed background as well as the attribute, so the style sheet must have
        // followed the change.
        expect_within(*page,
                      "document.documentElement.dataset.theme === 'dark' && "
                      "getComputedStyle(document.documentElement)"
                      ".getPropertyValue('--bg').trim() === '#0a0b0d'",
                      1000);
    }
    (void)main->save_screenshot("foundations_browser_dark.png");

    change("change_app_language_setting", {{"language", "ar"}});
    for (auto* page : {main.get(), detail.get()}) {
        expect_within(*page,
                      "document.documentElement.dir === 'rtl' && "
                      "document.documentElement.lang === 'ar'",
                      2000);
    }
    (void)main->save_screenshot("foundations_browser_arabic.png");

    // Asked last, after the theme and the language have both changed.
    for (auto* page : {main.get(), detail.get()}) {
        const auto errors = policy_errors(*page);
        ASSERT_TRUE(errors) << errors.error();
        EXPECT_EQ(*errors, std::vector<std::string>{});
    }
}

TEST_F(FoundationsBrowser, EveryThemeGivesItsPrincipalColours) {
    auto main = open(ui::kMainWindowLabel, "/");
    ASSERT_TRUE(main);
    // kPalettes saves the current attribute and puts it back at the end. Without this wait it
    // could save null, which setAttribute would write back as the text "null".
    expect_within(*main, "document.documentElement.dataset.theme === 'light'", 5000);
    std::string script = kPalettes;
    // The themes come from the table's keys, so a new row there is tested without touching the
    // script.
    json themes = json::array();
    for (const auto& [theme, colours] : kPrincipalColours.items()) {
        themes.push_back(theme);
    }
    // 6 is the length of `THEMES`. The dumped JSON array, such as ["aurora","dark"], is also a
    // valid JavaScript literal.
    script.replace(script.find("THEMES"), 6, themes.dump());
    const auto got = main->run(script);
    ASSERT_TRUE(got) << got.error();
    for (const auto& [theme, colours] : kPrincipalColours.items()) {
        EXPECT_EQ((*got)[theme], colours) << theme;
    }

    // `system` while the system is dark: the dark palette with a softer accent tint.
    ASSERT_TRUE(main->devtools(
        "Emulation.setEmulatedMedia",
        {{"features", json::array({{{"name", "prefers-color-scheme"}, {"value", "dark"}}})}}));
    // With the attribute removed, the style sheet's choice depends on the emulated colour scheme,
    // so the emulation has to be set first.
    const auto system_dark = main->run(R"(
const root = document.documentElement;
root.removeAttribute("data-theme");
const style = getComputedStyle(root);
return ["--bg", "--text", "--accent", "--accent-soft"].map((n) => style.getPropertyValue(n).trim());)");
    ASSERT_TRUE(system_dark) << system_dark.error();
    // The first three values match the `dark` row. The last is the same accent with an alpha of
    // 1f, 31 of 255 or about 12 %.
    EXPECT_EQ(*system_dark, json({"#0a0b0d", "#f7f8f8", "#7b9ce8", "#7b9ce81f"}));
}

}  // namespace
}  // namespace wim_dax::test
