// The overlay page as the program serves it, in headless Chromium at the size of the overlay
// window of each style: the shell's events as the view receives them draw each style on the
// transparent background, under the page's content security policy.
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "ui/shell_start_object.h"
#include "ui/window_labels.h"

namespace wim_dax::test {
namespace {

using nlohmann::json;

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
    TempHome home_;
};

TEST_F(MainWindowBrowserOverlay, EachStyleDrawsOnTheTransparentBackground) {
    TestBridgeApp app(WIM_DAX_BINARY, home_, std::nullopt);
    ASSERT_TRUE(app.ready()) << app.output();
    auto page = WebDriverSession::start(home_.root() / "profile");
    ASSERT_TRUE(page) << page.error();
    ASSERT_TRUE(
        (*page)->add_start_script(ui::shell_start_script({{"label", ui::kOverlayWindowLabel},
                                                          {"platform", "linux"},
                                                          {"version", "test"},
                                                          {"bridge", "webkit"}})));
    ASSERT_TRUE((*page)->add_start_script(kViewBridge));
    ASSERT_TRUE((*page)->devtools("Emulation.setDefaultBackgroundColorOverride",
                                  {{"color", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}}));

    for (const auto& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        ASSERT_TRUE(
            (*page)->devtools("Emulation.setDeviceMetricsOverride", {{"width", scene.width},
                                                                     {"height", scene.height},
                                                                     {"deviceScaleFactor", 3},
                                                                     {"mobile", false}}));
        ASSERT_TRUE((*page)->navigate(app.origin() + "/src/overlay/index.html"));
        const auto shown =
            (*page)->run("return await window.__send(" + std::string(scene.events) + ");");
        ASSERT_TRUE(shown) << shown.error();
        EXPECT_EQ(*shown, "true");
        const auto png = std::string("overlay_browser_") + scene.name + ".png";
        ASSERT_TRUE((*page)->screenshot(png));
        EXPECT_GT(alpha(png, scene.width * 3 / 2, scene.height * 3 / 2), 0.5) << "drawn";
        EXPECT_LT(alpha(png, 0, scene.height * 3 - 1), 0.1) << "the rounded corner stays clear";
    }
    const auto errors = policy_errors(**page);
    ASSERT_TRUE(errors) << errors.error();
    EXPECT_EQ(*errors, std::vector<std::string>{});
}

}  // namespace
}  // namespace wim_dax::test
