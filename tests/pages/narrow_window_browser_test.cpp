// Every page of the real program in Chromium at 640 pixels wide, sway's default width of a window
// beside another: no text is cut by its box or runs past the window's right edge, no control
// lies outside the window, and the document never scrolls sideways. A screenshot of each page
// goes to page-shots/ in the build tree for a reviewer. The program runs as on sway
// without the portal's shortcuts, so Home and the shortcut settings show sway's binding lines.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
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

constexpr int kNarrowWidth = 640;

// What does not fit: a box that scrolls sideways (the document or a pane), texts wider than a
// box that hides its overflow (an ellipsis is fine when a tooltip holds the whole text) or cut by
// such a box, texts past the window's edges, and controls outside the window. A data table of
// many columns may scroll sideways in a box of its own inside the window: its rows are read
// across, so they do not wrap.
constexpr const char* kMisfits = R"js(
const misfits = [];
const right = document.documentElement.clientWidth;
const shown = (el) => {
  if (el.closest("svg, [aria-hidden=true], [inert]")) return false;
  const style = getComputedStyle(el);
  if (style.visibility === "hidden" || Number(style.opacity) === 0) return false;
  const box = el.getBoundingClientRect();
  return box.width > 2 && box.height > 2;
};
const name = (el, text) => `${el.tagName.toLowerCase()}.${[...el.classList].join(".")} "${text.slice(0, 60)}"`;
const outside = (box) => box.right > right + 1 || box.left < -1;
const beyond = (box, outer) => box.left < outer.left - 1 || box.right > outer.right + 1;
// The nearest box above `el` that hides what overflows it.
const clipper = (el) => {
  for (let box = el.parentElement; box; box = box.parentElement)
    if (["hidden", "clip"].includes(getComputedStyle(box).overflowX)) return box;
  return null;
};
const tables = "table, [role=table], [role=grid]";
const tableScroller = (el) => {
  const table = el.closest(tables);
  for (let up = table?.parentElement; up; up = up.parentElement)
    if (["auto", "scroll"].includes(getComputedStyle(up).overflowX)) return up;
  return null;
};
// Inside a table's own sideways scroll, itself inside the window.
const scrolledInTable = (el) => {
  const box = tableScroller(el);
  return box !== null && !outside(box.getBoundingClientRect());
};
const root = document.scrollingElement ?? document.documentElement;
if (root.scrollWidth > root.clientWidth + 1)
  misfits.push(`the document scrolls sideways: ${root.scrollWidth}>${root.clientWidth}`);
const skip = new Set(["INPUT", "TEXTAREA", "SELECT", "OPTION", "SCRIPT", "STYLE", "CANVAS"]);
for (const el of document.body.querySelectorAll("*")) {
  if (skip.has(el.tagName) || !shown(el)) continue;
  const style = getComputedStyle(el);
  const text = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join("").trim();
  const holdsTable = [...el.children].some((child) => child.matches(tables));
  if (["auto", "scroll"].includes(style.overflowX) && el.scrollWidth > el.clientWidth + 1 && !holdsTable)
    misfits.push(`${name(el, text)} scrolls sideways: ${el.scrollWidth}>${el.clientWidth}`);
  if (text && ["hidden", "clip"].includes(style.overflowX) && el.scrollWidth > el.clientWidth + 1) {
    const tipped = style.textOverflow === "ellipsis" && el.closest("[title]")?.title.includes(text);
    if (!tipped) misfits.push(`${name(el, text)} cut: ${el.scrollWidth}>${el.clientWidth}`);
    continue;
  }
  for (const node of el.childNodes) {
    if (node.nodeType !== Node.TEXT_NODE || !node.textContent.trim()) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const box = range.getBoundingClientRect();
    const by = clipper(el);
    const where = `${Math.round(box.left)}..${Math.round(box.right)}`;
    if (scrolledInTable(el)) continue;
    if (outside(box)) misfits.push(`${name(el, node.textContent.trim())} runs out of the window: ${where}`);
    else if (by && beyond(box, by.getBoundingClientRect()))
      misfits.push(`${name(el, node.textContent.trim())} cut by ${name(by, "")}: ${where}`);
  }
}
const controls = "button, a[href], input:not([type=hidden]), select, textarea, [role=button], [role=tab], [role=switch], [role=checkbox], [role=radio], [role=menuitem], [role=option], [role=combobox], [role=slider]";
for (const el of document.body.querySelectorAll(controls)) {
  if (!shown(el) || scrolledInTable(el)) continue;
  const box = el.getBoundingClientRect();
  if (outside(box))
    misfits.push(`${name(el, (el.textContent || el.getAttribute("aria-label") || "").trim())} outside the window: ${Math.round(box.left)}..${Math.round(box.right)}`);
}
return misfits;
)js";

// One row: a page of a window and the steps that bring it up.
struct Row {
    std::string name;
    std::string_view label;
    std::string path;
    bool onboarded;
    int height;
    std::vector<std::string> steps;
    // On sway, where the desktop keeps the shortcuts; else where the program's own shortcut is
    // shown.
    bool on_sway = true;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// A page of the detail window, which opens on one section.
Row detail(const std::string& section) {
    return {"detail-" + section,
            ui::kDetailWindowLabel,
            "/src/detail/index.html?section=" + section,
            true,
            800,
            {wait_script("document.querySelector('[data-section=\"" + section + "\"]')", 10000)}};
}

// The overlay in one of its styles and states.
Row overlay(const std::string& style, const std::string& state) {
    return {"overlay-" + style + "-" + state,
            ui::kOverlayWindowLabel,
            "/src/overlay/index.html",
            true,
            44,
            {"__emit('show-overlay', {state: '" + state + "', style: '" + style +
             "', mode: 'dictate'});" +
             wait_script("document.querySelector('.recording-overlay')?.dataset.visible === 'true'",
                         10000)}};
}

// The onboarding's steps after the appearance: each is reached by passing over the one before.
std::vector<Row> later_onboarding_steps() {
    const std::vector<std::string> start = {
        wait_script("document.body.textContent.includes('Local by default')", 10000),
        click_then("Get started", "document.querySelector('.onboarding-swatch')"),
        click_then("Continue", "document.body.textContent.includes('Pick your speech model')")};
    const auto shows = [](const char* title) {
        return "document.body.textContent.includes('" + std::string(title) + "')";
    };
    Row model{"onboarding-model", ui::kMainWindowLabel, "/", false, 800, start};
    Row refine = model;
    refine.name = "onboarding-refine";
    refine.steps.push_back(click_then("Skip for now", shows("Polish your words")));
    Row modes = refine;
    modes.name = "onboarding-modes";
    modes.steps.push_back(click_then("Skip for now", shows("Dictation modes for your apps")));
    Row first = modes;
    first.name = "onboarding-first-dictation";
    first.steps.push_back(click_then("Skip for now", shows("Try your first dictation")));
    return {model, refine, modes, first};
}

std::vector<Row> rows() {
    std::vector<Row> all;
    for (const auto& group : page_groups()) {
        for (const auto& page : group.pages) {
            all.push_back({page.name, group.label, group.path, group.onboarded, group.size.height,
                           page.steps});
        }
    }
    all.push_back({"history-own-shortcut",
                   ui::kMainWindowLabel,
                   "/",
                   true,
                   800,
                   {navigate("dictate", "history")},
                   false});
    for (auto& row : later_onboarding_steps()) {
        all.push_back(std::move(row));
    }
    for (const char* tab : {"Live STT", "File ASR", "Speaker Isolation", "Screen OCR", "LLM", "TTS",
                            "TTS Style", "Voice Cloning", "Creative Audio"}) {
        all.push_back({std::string("model-testing-") + tab,
                       ui::kMainWindowLabel,
                       "/",
                       true,
                       800,
                       {navigate("settings", "model-testing"), click_tab(tab)}});
    }
    for (const char* tab : kModelHubTabs) {
        all.push_back({std::string("model-hub-") + tab,
                       ui::kModelHubWindowLabel,
                       "/src/detail/index.html?section=model-hub",
                       true,
                       800,
                       {click_tab(tab)}});
    }
    for (const char* style : {"compact", "detailed", "minimal", "notch"}) {
        for (const char* state : {"recording", "transcribing", "processing"}) {
            all.push_back(overlay(style, state));
        }
    }
    for (const auto* section :
         {"history", "phrase-keys", "write-profiles", "stt-models", "llm-models", "corrections",
          "learned-corrections", "file-transcription"}) {
        all.push_back(detail(section));
    }
    return all;
}

class NarrowWindow : public testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
        const auto folder = home_.root() / "Voice memos";
        fs::create_directories(folder);
        write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [&](json& settings) {
            with_content(settings, folder.string());
            settings["onboarding_completed"] = GetParam().onboarded;
            settings["experimental_enabled"] = true;
        });
        // sway without a session bus, so without the portal: the desktop keeps the shortcuts.
        if (GetParam().on_sway) {
            home_.set_env("WIM_DAX_SESSION_TYPE", "wayland");
            home_.set_env("XDG_CURRENT_DESKTOP", "sway");
            home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        }
        app_ = std::make_unique<TestBridgeApp>(WIM_DAX_BINARY, home_, home_.root() / "bridge.json");
        ASSERT_TRUE(app_->ready()) << app_->output();
        auto browser =
            open_browser_view(*app_, home_.root() / "profile", GetParam().label, GetParam().path,
                              view_bridge_to_program(*app_, GetParam().label));
        ASSERT_TRUE(browser) << browser.error();
        page_ = std::move(*browser);
        // No box is looked at while it still slides into place.
        ASSERT_TRUE(page_->devtools("Emulation.setEmulatedMedia",
                                    {{"features", json::array({{{"name", "prefers-reduced-motion"},
                                                                {"value", "reduce"}}})}}));
    }
    void TearDown() override {
        page_.reset();
        if (app_) {
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        }
    }

    TempHome home_;
    std::unique_ptr<TestBridgeApp> app_;
    std::unique_ptr<WebDriverSession> page_;
};

TEST_P(NarrowWindow, EveryPageFits) {
    const auto& row = GetParam();
    // The overlay's window is narrower than any tile.
    const int width = row.label == ui::kOverlayWindowLabel ? 234 : kNarrowWidth;
    ASSERT_TRUE(page_->devtools(
        "Emulation.setDeviceMetricsOverride",
        {{"width", width}, {"height", row.height}, {"deviceScaleFactor", 1}, {"mobile", false}}));
    // The main window's sections come once its workspace is there.
    if (row.label == ui::kMainWindowLabel && row.onboarded) {
        ASSERT_TRUE(wait_for(*page_, "document.querySelector('[data-testid=workspace]')", 15000)
                        .is_number());
    }
    for (const auto& step : row.steps) {
        const auto done = page_->run(step);
        ASSERT_TRUE(done && done->is_number()) << (done ? done->dump() : done.error()) << "\n"
                                               << step;
    }
    ASSERT_TRUE(page_->run(kSettle));
    const fs::path shots = WIM_DAX_PAGE_SHOTS;
    fs::create_directories(shots);
    (void)page_->save_screenshot(shots / ("narrow-" + row.name + ".png"));
    const auto found = page_->run(kMisfits);
    ASSERT_TRUE(found && found->is_array()) << (found ? found->dump() : found.error());
    std::string detail;
    for (const auto& line : *found) {
        detail += "\n  " + line.get<std::string>();
    }
    std::cout << "[ MEASURE  ] " << row.name << " at " << width << ": " << found->size()
              << " misfits\n";
    EXPECT_TRUE(found->empty()) << detail;
}

std::string row_name(const testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    std::ranges::replace_if(
        name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pages, NarrowWindow, testing::ValuesIn(rows()), row_name);

}  // namespace
}  // namespace wim_dax::test
