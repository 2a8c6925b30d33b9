// Every page of the real program in Chromium, in a light and a dark theme: axe-core finds no
// serious or critical fault (contrast, names of buttons and fields, roles) and no text runs out
// of its box, at the main window's default size and at 1280 by 800. A screenshot of each page
// goes to page-shots/ in the build tree for a reviewer.
#include <algorithm>
#include <filesystem>
#include <fstream>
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

// Many laptops show 1280 by 800.
constexpr Size kLaptopSize{1280, 800};

// Elements whose own text is wider than their box and that are not meant to scroll: a
// truncation with an ellipsis is fine when the full text is in a tooltip.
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
  if (el.scrollWidth <= el.clientWidth + 1) continue;
  if (style.textOverflow === "ellipsis" && el.closest("[title]")?.title.includes(text)) continue;
  clipped.push(`${el.tagName.toLowerCase()}.${[...el.classList].join(".")} "${text.slice(0, 60)}" ${el.scrollWidth}>${el.clientWidth}`);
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
    std::size_t group;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.theme << " " << page_groups()[c.group].name;
}

class PageReadability : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
        group_ = page_groups()[GetParam().group];
        const auto folder = home_.root() / "Voice memos";
        fs::create_directories(folder);
        write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [&](json& settings) {
            with_content(settings, folder.string());
            settings["onboarding_completed"] = group_.onboarded;
            settings["app_theme"] = GetParam().theme;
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
        (void)page_->save_screenshot(shots /
                                     (std::string(page.name) + "-" + GetParam().theme + ".png"));
        if (group_.label == ui::kMainWindowLabel) {
            resize(group_.size);
        }
        return found;
    }

    TempHome home_;
    Group group_;
    std::unique_ptr<TestBridgeApp> app_;
    std::unique_ptr<WebDriverSession> page_;
};

TEST_P(PageReadability, EveryPageHasNoSeriousFaultAndNoClippedText) {
    for (const auto& page : group_.pages) {
        SCOPED_TRACE(page.name);
        const auto found = check(page);
        std::cout << "[ MEASURE  ] " << GetParam().theme << " " << page.name << ": "
                  << found.axe.size() << " serious or critical, " << found.clipped.size()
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

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const auto* theme : {"light", "dark"}) {
        for (std::size_t group = 0; group < page_groups().size(); ++group) {
            all.push_back({theme, group});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Themes, PageReadability, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = std::string(info.param.theme) + "_" +
                                                page_groups()[info.param.group].name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace wim_dax::test
