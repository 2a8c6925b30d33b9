// The overlay page as the program serves it, in headless Chromium at the size of the overlay
// window of each style: the shell's events as the view receives them draw each style on the
// transparent background, under the page's content security policy.
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "actions/text_output/deliver_text.h"
#include "app/notice_card.h"
#include "overlay/overlay_placement.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/leak_suppressions.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "ui/shell_start_object.h"
#include "ui/window_labels.h"

namespace wim_dax::test {
namespace {

using nlohmann::json;

[[maybe_unused]] const bool kNoticeCardLeaksSuppressed = suppress_leaks(kNoticeCardLeaks);

// The view's message handler as WebKit offers it, answering the page's reads, and a helper that
// sends events as the shell does, with microphone levels at about 30 a second.
constexpr const char* kViewBridge = R"js(
window.webkit = { messageHandlers: { bridge: { postMessage: async ({ cmd }) => {
  if (cmd === "get_app_settings") return { status: "ok", data: { screen_context_enabled: true } };
  if (cmd === "get_screen_context_diagnostics") return { status: "ok", data: { status: "ready" } };
  return { status: "ok", data: null };
} } } };
window.__send = async (events) => {
  const emit = (event, payload) =>
    window.dispatchEvent(new CustomEvent("wim-dax-event", { detail: { event, payload } }));
  for (const [event, payload] of events) emit(event, payload);
  for (let i = 0; i < 24; i++) {
    emit("mic-level", Array.from({ length: 16 }, (_, b) => 0.35 + 0.6 * Math.abs(Math.sin(i / 3 + b / 2))));
    await new Promise((r) => setTimeout(r, 33));
  }
  if (events.some(([event]) => event === "screen-context-capture")) emit("screen-context-capture", {});
  await new Promise((r) => setTimeout(r, 120));
  return document.querySelector(".recording-overlay")?.dataset.visible ?? "none";
};
)js";

struct Scene {
    const char* name;
    int width;
    int height;
    const char* events;  // a JSON list of [event, payload]
};

const Scene kScenes[] = {
    {"compact", 80, 28,
     R"([["show-overlay", {"state": "recording", "style": "compact", "mode": "dictate"}]])"},
    {"minimal", 18, 18,
     R"([["show-overlay", {"state": "recording", "style": "minimal", "mode": "dictate"}]])"},
    {"notch", 190, 30,
     R"([["show-overlay", {"state": "recording", "style": "notch", "mode": "dictate"}]])"},
    {"detailed-partial", 234, 44,
     R"([["show-overlay", {"state": "recording", "style": "detailed", "mode": "dictate"}],
         ["partial-transcription", "go forward ten meters"], ["screen-context-capture", {}]])"},
    {"detailed-rule", 234, 44,
     R"([["show-overlay", {"state": "recording", "style": "detailed", "mode": "rewrite_selection"}],
         ["write-rule-matched", {"rule_id": "r1", "rule_name": "Formal email", "overrides": {}}]])"},
    {"detailed-transcribing", 234, 44,
     R"([["show-overlay", {"state": "transcribing", "style": "detailed", "mode": "dictate"}]])"},
    {"correction", 300, 72,
     R"([["show-correction-overlay", {"original": "Wim Dacks", "corrected": "Wim Dax",
          "confidence": 0.86, "additionalCount": 2}]])"},
};

// The alpha of the pixel at x, y, from 0 to 1.
double alpha(const std::string& png, int x, int y) {
    const auto format = "%[fx:p{" + std::to_string(x) + "," + std::to_string(y) + "}.a]";
    return std::atof(run_process({"convert", png, "-format", format, "info:"}).output.c_str());
}

class MainWindowBrowserOverlay : public testing::Test {
protected:
    void SetUp() override {
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
    }
    // The program's overlay page in Chromium as the overlay's view sees it: the view's start
    // scripts, then `extra`, over a clear default background.
    void open_view(const std::vector<std::string>& extra = {}) {
        app_ = std::make_unique<TestBridgeApp>(WIM_DAX_BINARY, home_, std::nullopt);
        ASSERT_TRUE(app_->ready()) << app_->output();
        auto page = WebDriverSession::start(home_.root() / "profile");
        ASSERT_TRUE(page) << page.error();
        page_ = std::move(*page);
        std::vector<std::string> scripts{ui::shell_start_script({{"label", ui::kOverlayWindowLabel},
                                                                 {"platform", "linux"},
                                                                 {"version", "test"},
                                                                 {"bridge", "webkit"}}),
                                         kViewBridge};
        scripts.insert(scripts.end(), extra.begin(), extra.end());
        for (const auto& script : scripts) {
            ASSERT_TRUE(page_->add_start_script(script));
        }
        ASSERT_TRUE(page_->devtools("Emulation.setDefaultBackgroundColorOverride",
                                    {{"color", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}}));
    }

    // Loads the page anew in a window of that size and pixel ratio.
    void load_at(int width, int height, int scale) {
        ASSERT_TRUE(
            page_->devtools("Emulation.setDeviceMetricsOverride", {{"width", width},
                                                                   {"height", height},
                                                                   {"deviceScaleFactor", scale},
                                                                   {"mobile", false}}));
        ASSERT_TRUE(page_->navigate(app_->origin() + "/src/overlay/index.html"));
    }

    TempHome home_;
    std::unique_ptr<TestBridgeApp> app_;
    std::unique_ptr<WebDriverSession> page_;
};

TEST_F(MainWindowBrowserOverlay, EachStyleDrawsOnTheTransparentBackground) {
    open_view();
    ASSERT_FALSE(HasFatalFailure());

    for (const auto& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        load_at(scene.width, scene.height, 3);
        ASSERT_FALSE(HasFatalFailure());
        const auto shown =
            page_->run("return await window.__send(" + std::string(scene.events) + ");");
        ASSERT_TRUE(shown) << shown.error();
        EXPECT_EQ(*shown, "true");
        const auto png = std::string("overlay_browser_") + scene.name + ".png";
        ASSERT_TRUE(page_->screenshot(png));
        EXPECT_GT(alpha(png, scene.width * 3 / 2, scene.height * 3 / 2), 0.5) << "drawn";
        EXPECT_LT(alpha(png, 0, scene.height * 3 - 1), 0.1) << "the rounded corner stays clear";
    }
    const auto errors = policy_errors(*page_);
    ASSERT_TRUE(errors) << errors.error();
    EXPECT_EQ(*errors, std::vector<std::string>{});
}

// Every sentence the overlay shows as a notice, in the window the shell sizes for it from the
// sentence's measured width: each of its lines is inside the card, none cut off below or beside.
TEST_F(MainWindowBrowserOverlay, EveryNoticeFitsTheWindowTheShellSizesForIt) {
    open_view();
    ASSERT_FALSE(HasFatalFailure());
    const std::string notices[] = {
        "No speech was recognized.",
        std::string(actions::text_output::kCopiedOnlyText),
        std::string(actions::text_output::kUndeliveredText),
        "Refinement is off. Turn on Post Processing in Settings → AI Setup to use this shortcut.",
    };
    for (const std::string& text : notices) {
        SCOPED_TRACE(text);
        const auto size = overlay::notice_overlay_size(sentence_width(text));
        load_at(size.width, size.height, 1);
        ASSERT_FALSE(HasFatalFailure());
        const auto shown = page_->run("return await window.__send([[\"show-notice-overlay\", " +
                                      json{{"text", text}}.dump() + "]]);");
        ASSERT_TRUE(shown) << shown.error();
        EXPECT_EQ(*shown, "true");
        const auto overflow = page_->run(R"js(
          const card = document.querySelector(".recording-overlay--notice");
          const line = card.querySelector(".overlay-notice");
          const inside = card.getBoundingClientRect();
          const style = getComputedStyle(card);
          const text = line.getBoundingClientRect();
          const bottom = inside.bottom - parseFloat(style.paddingBottom) - parseFloat(style.borderBottomWidth);
          const right = inside.right - parseFloat(style.paddingRight) - parseFloat(style.borderRightWidth);
          return { textBottom: text.bottom, bottom, scrollWidth: line.scrollWidth,
                   width: line.clientWidth, textRight: text.right, right };)js");
        ASSERT_TRUE(overflow) << overflow.error();
        const json& box = *overflow;
        EXPECT_LE(box["textBottom"].get<double>(), box["bottom"].get<double>() + 0.5) << box;
        EXPECT_LE(box["textRight"].get<double>(), box["right"].get<double>() + 0.5) << box;
        EXPECT_LE(box["scrollWidth"].get<double>(), box["width"].get<double>()) << box;
    }
}

// Without a compositing manager the shell says the window is opaque: the page fills it with the
// pill's colour, corners included, and the content is at its full size and opacity from the
// frame after the show.
TEST_F(MainWindowBrowserOverlay, AnOpaqueWindowIsFilledWithThePillsColourAndShownAtOnce) {
    open_view({"Object.defineProperty(window, '__WIM_DAX_OPAQUE_WINDOW__', {value: true});"});
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        const char* style;
        int width, height;
        const char* fill;
    } cases[] = {
        {"compact", 80, 28, "rgb(28, 28, 30)"},
        {"notch", 190, 30, "rgb(11, 11, 12)"},
        {"detailed", 234, 44, "rgb(28, 28, 30)"},
        {"minimal", 18, 18, "rgb(28, 28, 30)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        load_at(c.width, c.height, 1);
        ASSERT_FALSE(HasFatalFailure());
        const auto drawn = page_->run(
            "const frame = () => new Promise((r) => requestAnimationFrame(r));"
            "while (!window.__WIM_DAX_OVERLAY_DRAWN__) await frame();"
            "window.dispatchEvent(new CustomEvent('wim-dax-event', {detail: {event: "
            "'show-overlay', payload: {state: 'recording', style: '" +
            std::string(c.style) +
            "', mode: 'dictate'}}}));"
            "await window.__WIM_DAX_OVERLAY_DRAWN__();"
            "const pill = getComputedStyle(document.querySelector('.recording-overlay'));"
            "return {window: document.documentElement.dataset.window ?? null, opacity: "
            "pill.opacity, transform: pill.transform, fill: "
            "getComputedStyle(document.querySelector('.overlay-root')).backgroundColor};");
        ASSERT_TRUE(drawn) << drawn.error();
        EXPECT_EQ(
            *drawn,
            (nlohmann::json{
                {"window", "opaque"}, {"opacity", "1"}, {"transform", "none"}, {"fill", c.fill}}));
        const auto png = std::string("overlay_browser_opaque_") + c.style + ".png";
        ASSERT_TRUE(page_->screenshot(png));
        EXPECT_GT(alpha(png, 0, c.height - 1), 0.99) << "the corner is filled";
    }
}

}  // namespace
}  // namespace wim_dax::test
