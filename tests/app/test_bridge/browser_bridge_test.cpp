// The built pages in headless Chromium, driven over WebDriver, talking to the real wim_dax binary
// through the test bridge as the windows whose labels their start objects carry.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

#include "app/settings_store_file.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "ui/fetch_ipc_shim.h"
#include "ui/window_labels.h"

namespace wim_dax::app {
namespace {

using nlohmann::json;

// One call over the test bridge from the page's own origin, as the page's command layer makes
// it; resolves to the result's status and error.
constexpr const char* kCall = R"(
const shell = window.__WIM_DAX_SHELL__;
const socket = new WebSocket(shell.url);
return await new Promise((resolve) => {
  socket.onopen = () =>
    socket.send(JSON.stringify({ type: "hello", token: shell.token, label: shell.label }));
  socket.onmessage = ({ data }) => {
    const message = JSON.parse(data);
    if (message.type === "ready") {
      socket.send(JSON.stringify({ type: "invoke", id: 1, cmd: CMD, args: {} }));
    } else if (message.type === "result") {
      resolve({ status: message.status, error: message.error ?? null });
    }
  };
  socket.onclose = ({ code }) => resolve({ closed: code });
});)";

// Fills the command into the script as a JSON string, quotes included: for cancel_operation the
// line reads cmd: "cancel_operation". Only the first CMD is replaced, and the script has just one.
std::string call_script(const std::string& command) {
    std::string script = kCall;
    script.replace(script.find("CMD"), 3, json(command).dump());
    return script;
}

// Starts one program per test and gives each page its own WebDriver session. A test must let go of
// its browser before TearDown, which happens by itself when the browser is a local variable of the
// test body.
class BrowserBridge : public testing::Test {
protected:
    void SetUp() override {
        // The shell's "command -v" exits with a non-zero status when the driver is not on the
        // PATH. The skip comes before the program is started, so app_ stays null.
        if (test::run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
        app_ = std::make_unique<test::TestBridgeApp>(WIM_DAX_BINARY, home_,
                                                     home_.root() / "bridge.json");
        // A fatal failure here keeps the test body from running, so the tests can use the bridge
        // without checking it again.
        ASSERT_TRUE(app_->ready() && app_->bridge().is_object()) << app_->output();
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when there is no program to quit.
        if (app_) {
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        }
    }

    // Returns null after recording the failure, so callers must assert on the result before using
    // it. The browser profile is a folder named after the label; two sessions with the same label
    // therefore share it and must not overlap.
    std::unique_ptr<test::WebDriverSession> open(std::string_view label, const std::string& path) {
        auto browser = test::open_browser_view(
            *app_, home_.root() / ("profile-" + std::string(label)), label, path);
        EXPECT_TRUE(browser) << browser.error();
        return browser ? std::move(*browser) : nullptr;
    }

    // The ASSERT leaves only this helper, not the calling test. Comparing with an empty list,
    // rather than checking for emptiness, prints the errors themselves when it fails.
    static void expect_no_policy_error(test::WebDriverSession& browser, std::string_view page) {
        const auto errors = test::policy_errors(browser);
        ASSERT_TRUE(errors) << errors.error();
        EXPECT_EQ(*errors, std::vector<std::string>{}) << page;
    }

    // Declared before app_ so that it is destroyed after it: the program's files stay in place
    // until the program object is gone.
    test::TempHome home_;
    std::unique_ptr<test::TestBridgeApp> app_;
};

TEST_F(BrowserBridge, TheMainPageReachesTheCoreAndItsShimStopsIpcFetches) {
    auto browser = open(ui::kMainWindowLabel, "/");
    ASSERT_TRUE(browser);
    // The theme of a new installation, as the page read it from the core's settings.
    const auto answer = browser->run(R"(
for (let i = 0; i < 100; ++i) {
  const theme = document.documentElement.dataset.theme;
  if (theme) return theme;
  await new Promise((r) => setTimeout(r, 50));
}
return "no theme";)");
    ASSERT_TRUE(answer) << answer.error();
    // The script polls 100 times at 50 ms, about five seconds, and then returns "no theme", which
    // fails here with the program's output.
    EXPECT_EQ(*answer, "galaxy") << app_->output();

    const auto fetched = browser->run(R"(
try { await fetch("ipc://localhost/x"); return "resolved"; }
catch (e) { return (e instanceof TypeError) + " " + e.message; })");
    ASSERT_TRUE(fetched) << fetched.error();
    // The script puts the outcome of the instanceof test first: "true ..." is a TypeError, "false
    // ..." another exception, and "resolved" a fetch that went through. The wording after the
    // prefix is left open.
    EXPECT_TRUE(fetched->get<std::string>().starts_with("true ")) << *fetched;

    // The shim already ran when the page loaded. Running it again must leave window.fetch the same
    // function object, or every further run would add another layer.
    const auto again =
        browser->run("const before = window.fetch;" + std::string(ui::fetch_ipc_shim()) +
                     "return window.fetch === before;");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, true) << "a second run adds no wrapper";
    expect_no_policy_error(*browser, "/");
}

// The two overlay cases show that refusal goes by command and not by window: the same label is
// denied tts_speak but may call cancel_operation. A denied command still gets a result with an
// error. Were the socket closed instead, the script would give an object with only "closed", which
// matches no case.
TEST_F(BrowserBridge, EachPageIsAnsweredOrRefusedAsItsLabelAllows) {
    const struct {
        std::string_view label;
        const char* path;
        const char* command;
        // Holds "error" even on success, because the script turns a missing error into null.
        json want;
    } cases[] = {
        {ui::kDetailWindowLabel,
         "/src/detail/index.html",
         "get_default_settings",
         {{"status", "ok"}, {"error", nullptr}}},
        {ui::kOverlayWindowLabel,
         "/src/overlay/index.html",
         "tts_speak",
         {{"status", "error"}, {"error", "Command tts_speak not allowed by ACL"}}},
        {ui::kOverlayWindowLabel,
         "/src/overlay/index.html",
         "cancel_operation",
         {{"status", "ok"}, {"error", nullptr}}},
    };
    for (const auto& c : cases) {
        // Local to the loop body, so each session ends before the next case opens one; the last
        // two cases use the same profile folder.
        auto browser = open(c.label, c.path);
        ASSERT_TRUE(browser);
        const auto got = browser->run(call_script(c.command));
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, c.want) << c.label << " " << c.command;
        expect_no_policy_error(*browser, c.path);
    }
}

// A stored field of the wrong kind, named on the main window as the page opens (past the
// onboarding, which has no room for notices).
class BrowserBridgeUnreadField : public BrowserBridge {
protected:
    // The file must be written before the base SetUp, which starts the program that reads it.
    void SetUp() override {
        test::write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [](json& s) {
            s["onboarding_completed"] = true;
            // Becomes the JSON array [1, 2], which is not the kind of value this field holds.
            s["paste_delay_ms"] = {1, 2};
        });
        BrowserBridge::SetUp();
    }
};

TEST_F(BrowserBridgeUnreadField, TheMainWindowNamesTheStoredFieldItCouldNotRead) {
    auto browser = open(ui::kMainWindowLabel, "/");
    ASSERT_TRUE(browser);
    // Waits up to about ten seconds, 200 polls of 50 ms, for the notices to be drawn. If none
    // come, the start of the page's text is returned instead, so the failure shows what was on the
    // screen.
    const auto shown = browser->run(R"(
for (let i = 0; i < 200; ++i) {
  const notices = document.querySelector("[data-testid=settings-notices]");
  if (notices) return notices.textContent;
  await new Promise((r) => setTimeout(r, 50));
}
return "no notice: " + document.body.innerText.slice(0, 300);)");
    ASSERT_TRUE(shown) << shown.error();
    // The text of the whole notices element is compared, so a notice about a second field would
    // fail the test too.
    EXPECT_EQ(*shown, "The stored value of paste_delay_ms could not be read; its default is used.")
        << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
