// Every page of the real program in Chromium, in a light and a dark theme and in German,
// Japanese and Arabic: axe-core finds no serious or critical fault (contrast, names of buttons
// and fields, roles) and no text runs out of its box or is cut by its container, at the main
// window's default size, at 1280 by 800 and at half of a 1280-pixel screen. Arabic lays the
// pages out right to left. A screenshot of each page goes to page-shots/ in the build tree for a
// reviewer.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>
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

// Many laptops show 1280 by 800; a window beside another takes half of such a screen. The main
// window is looked at 940 wide as well, where its sidebar stands beside a narrow content pane
// (the narrow-window check walks every page at 640).
constexpr Size kLaptopSize{1280, 800};
constexpr Size kHalfLaptopSize{640, 800};
constexpr Size kHalfLaptopMainSize{940, 800};

// Elements whose own text is wider than their box and that are not meant to scroll (a
// truncation with an ellipsis is fine when the full text is in a tooltip), and elements that
// reach out of the nearest container that hides its overflow.
constexpr const char* kClipped = R"js(
const clipped = [];
const skip = new Set(["INPUT", "TEXTAREA", "SELECT", "OPTION", "SCRIPT", "STYLE", "CANVAS"]);
for (const el of document.body.querySelectorAll("*")) {
  if (skip.has(el.tagName) || el.closest("svg, [aria-hidden=true]")) continue;
  const text = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join("").trim();
  if (!text) continue;
  const style = getComputedStyle(el);
  if (style.display === "inline" || style.display === "contents" || style.visibility === "hidden") continue;
  if (["auto", "scroll"].includes(style.overflowX)) continue;
  const box = el.getBoundingClientRect();
  if (box.width <= 2 || box.height <= 2) continue;
  const name = `${el.tagName.toLowerCase()}.${[...el.classList].join(".")} "${text.slice(0, 60)}"`;
  if (el.scrollWidth > el.clientWidth + 1) {
    const tipped = style.textOverflow === "ellipsis" && el.closest("[title]")?.title.includes(text);
    if (!tipped) clipped.push(`${name} ${el.scrollWidth}>${el.clientWidth}`);
    continue;
  }
  // The nearest container that hides what overflows it must hold the whole box.
  let container = el.parentElement;
  while (container && !["hidden", "clip"].includes(getComputedStyle(container).overflowX)) container = container.parentElement;
  if (!container) continue;
  const outer = container.getBoundingClientRect();
  if (box.left < outer.left - 1 || box.right > outer.right + 1)
    clipped.push(`${name} cut by ${container.tagName.toLowerCase()}.${[...container.classList].join(".")}`);
}
return clipped;
)js";

// axe-core's serious and critical findings, one line per rule and element. The providers' brand
// marks are logotypes, which carry no contrast requirement.
constexpr const char* kAxe = R"js(
const result = await axe.run({ exclude: [".provider-icon"] }, { resultTypes: ["violations"] });
return result.violations
  .filter((v) => v.impact === "serious" || v.impact === "critical")
  .flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(" ")} ${n.any.map((c) => c.message).join("; ").slice(0, 160)}`));
)js";

std::string axe_source() {
    std::ifstream file(WIM_DAX_AXE);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What one page showed: axe's findings and the clipped texts at each size.
struct Findings {
    std::vector<std::string> axe;
    std::vector<std::string> clipped;
};

std::vector<std::string> lines(const std::expected<json, std::string>& got, const char* what) {
    EXPECT_TRUE(got && got->is_array()) << what << ": " << (got ? got->dump() : got.error());
    return got && got->is_array() ? got->get<std::vector<std::string>>()
                                  : std::vector<std::string>{};
}

struct Case {
    const char* theme;
    const char* language;  // the interface language's code
    std::size_t group;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.theme << " " << c.language << " " << page_groups()[c.group].name;
}

// The language's translation resource; none for English, whose texts the steps hold.
json resource_of(const std::string& language) {
    if (language == "en") {
        return nullptr;
    }
    std::ifstream file(fs::path(WIM_DAX_LOCALES) / language / "translation.json");
    return json::parse(file, nullptr, false);
}

// The document's direction and language once the page has switched to the language, and for a
// right-to-left language where the main window's sidebar sits and which way the page's text
// runs.
constexpr const char* kDirection = R"js(
const sidebar = document.querySelector(".shell-sidebar")?.getBoundingClientRect();
return {
  dir: document.documentElement.dir,
  lang: document.documentElement.lang,
  text: getComputedStyle(document.body).direction,
  sidebar: sidebar ? (sidebar.left + sidebar.right > innerWidth ? "right" : "left") : "none",
};
)js";

class PageReadability : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
        group_ = page_groups({resource_of(GetParam().language)})[GetParam().group];
        const auto folder = home_.root() / "Voice memos";
        fs::create_directories(folder);
        write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [&](json& settings) {
            with_content(settings, folder.string());
            settings["onboarding_completed"] = group_.onboarded;
            settings["app_theme"] = GetParam().theme;
            settings["app_language"] = GetParam().language;
            settings["experimental_enabled"] = true;  // the lab's sections are listed too
        });
        app_ = std::make_unique<TestBridgeApp>(WIM_DAX_BINARY, home_, home_.root() / "bridge.json");
        ASSERT_TRUE(app_->ready()) << app_->output();
        auto browser = open_browser_view(*app_, home_.root() / "profile", group_.label, group_.path,
                                         view_bridge_to_program(*app_, group_.label));
        ASSERT_TRUE(browser) << browser.error();
        page_ = std::move(*browser);
        ASSERT_TRUE(page_->devtools("Emulation.setEmulatedMedia",
                                    {{"features", json::array({{{"name", "prefers-reduced-motion"},
                                                                {"value", "reduce"}}})}}));
        const auto injected = page_->run(axe_source() + "; return typeof window.axe?.run;");
        ASSERT_TRUE(injected && *injected == "function")
            << (injected ? injected->dump() : injected.error());
    }
    void TearDown() override {
        page_.reset();
        if (app_) {
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        }
    }

    void resize(Size size) {
        ASSERT_TRUE(page_->devtools("Emulation.setDeviceMetricsOverride", {{"width", size.width},
                                                                           {"height", size.height},
                                                                           {"deviceScaleFactor", 1},
                                                                           {"mobile", false}}));
        ASSERT_TRUE(page_->run(kSettle));
    }

    // The page's findings at the window's size and, for the main window, at 1280 by 800; its
    // screenshot at the last size.
    Findings check(const Page& page) {
        Findings found;
        for (const auto& step : page.steps) {
            const auto done = page_->run(step);
            EXPECT_TRUE(done && done->is_number())
                << page.name << ": " << (done ? done->dump() : done.error()) << "\n"
                << step;
        }
        std::vector<Size> sizes{group_.size};
        if (group_.label == ui::kMainWindowLabel) {
            sizes.push_back(kLaptopSize);
            sizes.push_back(kHalfLaptopMainSize);
        } else if (group_.label == ui::kModelHubWindowLabel) {
            sizes.push_back(kHalfLaptopSize);
        }
        for (const auto size : sizes) {
            resize(size);
            const auto at = " at " + std::to_string(size.width) + "x" + std::to_string(size.height);
            for (auto& line : lines(page_->run(kClipped), "clipped")) {
                found.clipped.push_back(line + at);
            }
        }
        // A section that still draws what it fetched (slow on a busy machine) can look like a
        // fault for a moment; a real fault stays through the later looks.
        for (int look = 0; look < 3; ++look) {
            found.axe = lines(page_->run(kAxe), "axe");
            if (found.axe.empty() || !page_->run(kSettle))
                break;
        }
        const fs::path shots = WIM_DAX_PAGE_SHOTS;
        fs::create_directories(shots);
        const std::string language = GetParam().language;
        (void)page_->save_screenshot(shots / (std::string(page.name) + "-" + GetParam().theme +
                                              (language == "en" ? "" : "-" + language) + ".png"));
        if (sizes.size() > 1) {
            resize(group_.size);
        }
        return found;
    }

    // The page speaks the language the settings name, and Arabic runs right to left with the
    // main window's sidebar on the right.
    void expect_direction(const std::string& language) {
        ASSERT_TRUE(
            wait_for(*page_, "document.documentElement.lang === " + json(language).dump(), 20000)
                .is_number())
            << "the page never switched to " << language;
        const auto got = page_->run(kDirection);
        ASSERT_TRUE(got) << got.error();
        const bool rtl = language == "ar";
        EXPECT_EQ((*got)["dir"], rtl ? "rtl" : "ltr");
        EXPECT_EQ((*got)["text"], rtl ? "rtl" : "ltr");
        if (group_.label == ui::kMainWindowLabel && group_.onboarded) {
            EXPECT_EQ((*got)["sidebar"], rtl ? "right" : "left");
        }
    }

    TempHome home_;
    Group group_;
    std::unique_ptr<TestBridgeApp> app_;
    std::unique_ptr<WebDriverSession> page_;
};

TEST_P(PageReadability, EveryPageHasNoSeriousFaultAndNoClippedText) {
    const std::string language = GetParam().language;
    for (const auto& page : group_.pages) {
        SCOPED_TRACE(page.name);
        const auto found = check(page);
        if (language != "en") {
            expect_direction(language);
        }
        std::cout << "[ MEASURE  ] " << GetParam().theme << " " << language << " " << page.name
                  << ": " << found.axe.size() << " serious or critical, " << found.clipped.size()
                  << " clipped\n";
        std::string detail;
        for (const auto& line : found.axe) {
            detail += "\n  " + line;
        }
        for (const auto& line : found.clipped) {
            detail += "\n  clipped " + line;
        }
        EXPECT_TRUE(found.axe.empty() && found.clipped.empty()) << detail;
        // Dialogs and menus close before the next page.
        if (group_.name == std::string_view("dialogs")) {
            press(*page_, {{"key", "Escape"}, {"code", "Escape"}, {"windowsVirtualKeyCode", 27}});
            wait_for(*page_, "!document.querySelector('[role=dialog]')", 5000);
        }
    }
}

std::vector<Case> cases(std::initializer_list<const char*> themes,
                        std::initializer_list<const char*> languages) {
    std::vector<Case> all;
    for (const auto* language : languages) {
        for (const auto* theme : themes) {
            for (std::size_t group = 0; group < page_groups().size(); ++group) {
                all.push_back({theme, language, group});
            }
        }
    }
    return all;
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
    const std::string language = info.param.language;
    std::string name = (language == "en" ? std::string(info.param.theme) : language) + "_" +
                       page_groups()[info.param.group].name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Themes, PageReadability,
                         testing::ValuesIn(cases({"light", "dark"}, {"en"})), case_name);

// A long language, one of another script, and one that runs right to left.
INSTANTIATE_TEST_SUITE_P(Languages, PageReadability,
                         testing::ValuesIn(cases({"light"}, {"de", "ja", "ar"})), case_name);

}  // namespace
}  // namespace wim_dax::test
