// Every page of the real program and every overlay style, as Chromium renders them on Linux: no
// text names a thing that exists on macOS only (its products, keys, permissions, screens or
// programming interfaces), and the first run and the model list name the offline recogniser
// for what it is.
#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings_store_file.h"
#include "pages/page_steps.h"
#include "pages/page_walk.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "ui/window_labels.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Walks the program's pages in Chromium and fails on text that matches a table of macOS words.
// walked() builds the list of page groups, and each index into it is one parameterised test, named
// after its group. For that index the fixture writes the settings, starts the program and opens
// one browser view, in which the test visits the group's pages in order, running a page's steps
// before reading its text. Registration, naming and SetUp each rebuild the list, so it must come
// out in the same order every time. A separate test checks the word table without a browser.
struct MacWord {
    // The label a failure reports; the search itself uses `pattern`.
    const char* word;
    // Case-sensitive: "notch" in lower case does not match Notch. A pattern without \b also
    // matches inside a longer identifier, as AXUIElement does in AXUIElementGetPid.
    const char* pattern;
};

// Whole words only: "Optional" and "Options" are no key of a Mac keyboard.
constexpr std::array<MacWord, 9> kMacWords{{
    {"Apple", R"(\bApple\b)"},
    {"macOS", R"(\bmacOS\b)"},
    {"Cmd", R"(\bCmd\b)"},
    {"Option", R"(\bOption\b)"},
    {"Safari", R"(\bSafari\b)"},
    {"Notch", R"(\bNotch\b)"},
    {"MacBook", R"(\bMacBooks?\b)"},
    {"AXUIElement", R"(AXUIElement)"},
    {"Input Monitoring", R"(\bInput Monitoring\b)"},
}};

// Looked for letter by letter in the rendered text, so a new wording on the page has to be made
// here too.
constexpr const char* kOfflineRecogniser = "Built-in (Whisper Base)";

// What a reader meets on the page: its visible text, and the names, hints and tooltips that
// stand for elements.
constexpr const char* kRenderedText = R"js(
const parts = [document.body.innerText];
const named = ["title", "aria-label", "placeholder", "alt", "aria-description"];
for (const el of document.querySelectorAll(named.map((n) => `[${n}]`).join(","))) {
  for (const name of named) if (el.getAttribute(name)) parts.push(el.getAttribute(name));
}
return parts.join("\n");
)js";

// The macOS words of `text`, each with the text around it.
std::vector<std::string> mac_words_in(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& [word, pattern] : kMacWords) {
        const std::regex expression(pattern);
        for (std::sregex_iterator it(text.begin(), text.end(), expression), end; it != end; ++it) {
            const auto at = static_cast<std::size_t>(it->position());
            // Up to 50 bytes before the match and 100 from its start: a match at 80 gives from 30
            // and length 150, one at 10 gives from 0 and length 110. The comparison keeps the
            // unsigned subtraction from wrapping; substr itself stops at the end of the text.
            const auto from = at < 50 ? 0 : at - 50;
            auto context = text.substr(from, 100 + at - from);
            std::replace(context.begin(), context.end(), '\n', ' ');
            found.push_back(std::string(word) + ": ..." + context + "...");
        }
    }
    return found;
}

std::string text_shown(const std::string& text) {
    // dump() turns the text into a quoted, escaped JavaScript string literal, so quotes in it
    // cannot break the expression.
    return "document.body.innerText.includes(" + json(text).dump() + ")";
}

std::string overlay_shown(const char* state, const char* style) {
    // `state` and `style` are spliced in unescaped, so they must hold no quote or backslash. With
    // `?.` the condition is merely false while no overlay is drawn, instead of throwing.
    return std::string("__emit('show-overlay', {state: '") + state + "', style: '" + style +
           "', mode: 'dictate'});" +
           wait_script("document.querySelector('.recording-overlay')?.dataset.visible === 'true'",
                       10000);
}

// A page to walk, and the text it must show.
struct Walked {
    Group group;
    // Checked on every page of the group, so a text that only one page shows needs a group of its
    // own; when empty, only the macOS words are checked.
    std::optional<std::string> must_show;
};

// The pages of every check, and those that only this check looks at: the onboarding's model
// step, every tab of the model hub and the overlay in each style and state.
std::vector<Walked> walked() {
    std::vector<Walked> all;
    for (auto& group : page_groups()) {
        all.push_back({std::move(group), std::nullopt});
    }
    // The `false` is stored as onboarding_completed, and the two clicks then lead from the first
    // run's start to its model step.
    all.push_back({{"onboarding-model",
                    ui::kMainWindowLabel,
                    "/",
                    false,
                    kDefaultSize,
                    {{"onboarding-model",
                      {click_then("Get started", "true"),
                       click_then("Continue", text_shown("Pick your speech model"))}}}},
                   kOfflineRecogniser});
    Group hub{"model-hub-tabs",
              ui::kModelHubWindowLabel,
              "/src/detail/index.html?section=model-hub",
              true,
              {1000, 900},
              {}};
    for (const char* tab : kModelHubTabs) {
        hub.pages.push_back({tab, {click_tab(tab)}});
    }
    all.push_back({std::move(hub), std::nullopt});
    // Apart from the tabs above because of its required text. The step waits for a different
    // model's name, so a list without the offline recogniser fails on the missing text, with the
    // page's text printed.
    all.push_back(
        {{"model-list",
          ui::kModelHubWindowLabel,
          "/src/detail/index.html?section=model-hub",
          true,
          {1000, 900},
          {{"speech-models",
            {click_tab("Speech (STT)"), wait_script(text_shown("Whisper Small"), 10000)}}}},
         kOfflineRecogniser});
    Group overlay{
        "overlay-styles", ui::kOverlayWindowLabel, "/src/overlay/index.html", true, {234, 44}, {}};
    for (const char* style : {"compact", "detailed", "minimal", "notch"}) {
        for (const char* state : {"recording", "transcribing", "processing"}) {
            // Four styles in three states make 12 pages in one window. A page is named by its
            // style alone; the state can be read in the step printed on failure.
            overlay.pages.push_back({style, {overlay_shown(state, style)}});
        }
    }
    all.push_back({std::move(overlay), std::nullopt});
    return all;
}

class LinuxNames : public testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override {
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
        // Copies the entry, since the list is a temporary that ends with this statement.
        walked_ = walked()[GetParam()];
        const auto folder = home_.root() / "Voice memos";
        fs::create_directories(folder);
        // Written before the program starts below, so that it starts with these settings.
        write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [&](json& settings) {
            with_content(settings, folder.string());
            settings["onboarding_completed"] = walked_.group.onboarded;
            settings["experimental_enabled"] = true;        // the lab's sections are listed too
            settings["recording_overlay_style"] = "notch";  // a stored choice from a Mac
        });
        app_ = std::make_unique<TestBridgeApp>(WIM_DAX_BINARY, home_, home_.root() / "bridge.json");
        ASSERT_TRUE(app_->ready()) << app_->output();
        auto browser = open_browser_view(*app_, home_.root() / "profile", walked_.group.label,
                                         walked_.group.path,
                                         view_bridge_to_program(*app_, walked_.group.label));
        ASSERT_TRUE(browser) << browser.error();
        page_ = std::move(*browser);
        ASSERT_TRUE(page_->run(kSettle));  // the page listens for navigation once it has drawn
    }
    void TearDown() override {
        // The browser closes first, so no page is still using the program when it is told to quit.
        page_.reset();
        // Null when SetUp skipped the test before starting the program; TearDown runs even then.
        if (app_) {
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        }
    }

    std::string rendered(const Page& page) {
        for (const auto& step : page.steps) {
            const auto done = page_->run(step);
            // A step has to answer a number. Any other answer is a failure, but the walk goes on,
            // so the text is still read and checked.
            EXPECT_TRUE(done && done->is_number())
                << page.name << ": " << (done ? done->dump() : done.error()) << "\n"
                << step;
        }
        EXPECT_TRUE(page_->run(kSettle));
        const auto text = page_->run(kRenderedText);
        EXPECT_TRUE(text && text->is_string()) << (text ? text->dump() : text.error());
        // An empty string holds no macOS word, but the expectation above has already failed the
        // test by then.
        return text && text->is_string() ? text->get<std::string>() : std::string();
    }

    TempHome home_;
    Walked walked_;
    std::unique_ptr<TestBridgeApp> app_;
    std::unique_ptr<WebDriverSession> page_;
};

TEST_P(LinuxNames, NoPageNamesWhatOnlyMacosHas) {
    for (const auto& page : walked_.group.pages) {
        SCOPED_TRACE(page.name);
        const auto text = rendered(page);
        std::string detail;
        for (const auto& line : mac_words_in(text)) {
            detail += "\n  " + line;
        }
        EXPECT_TRUE(detail.empty()) << detail;
        if (walked_.must_show) {
            EXPECT_NE(text.find(*walked_.must_show), std::string::npos) << text;
        }
        // The pages share one view, so an open dialog has to be gone before the next page's steps
        // run.
        if (walked_.group.name == std::string_view("dialogs")) {
            press(*page_, {{"key", "Escape"}, {"code", "Escape"}, {"windowsVirtualKeyCode", 27}});
            wait_for(*page_, "!document.querySelector('[role=dialog]')", 5000);
        }
    }
}

// The range excludes its end, giving one test for each index of the list.
INSTANTIATE_TEST_SUITE_P(Pages, LinuxNames, testing::Range<std::size_t>(0, walked().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             std::string name = walked()[info.param].group.name;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names: "model-hub-tabs" becomes "model_hub_tabs".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A plain TEST does not use the fixture above, so this runs without chromedriver or the program.
TEST(LinuxNames, MacWordsAreFoundAsWholeWordsOnly) {
    struct Case {
        const char* text;
        std::size_t found;
    };
    // The last case counts Apple, macOS, Cmd and Safari: the "+" after Cmd is a word boundary,
    // while the "l" in Cmdlet is not.
    for (const auto& [text, found] :
         {Case{"Optional text. More options.", 0}, Case{"Hold Option + Space", 1},
          Case{"Hugs the camera notch on M-series MacBooks", 1}, Case{"Pineapple, Cmdlet", 0},
          Case{"AXUIElementGetPid failed", 1}, Case{"Grant Input Monitoring and Accessibility", 1},
          Case{"Apple Speech on macOS with Cmd+V in Safari", 4}}) {
        EXPECT_EQ(mac_words_in(text).size(), found) << text;
    }
}

}  // namespace
}  // namespace wim_dax::test
