// The pages in headless Chromium, driven over WebDriver, talking to the real wim_dax binary
// through the test bridge as the windows whose labels their start objects carry.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/build_paths.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/test_bridge_app.h"
#include "support/webdriver_client.h"
#include "ui/fetch_ipc_shim.h"
#include "ui/shell_start_object.h"
#include "ui/window_labels.h"

namespace wim_dax::app {
namespace {

using nlohmann::json;

// One call through the placeholder pages' own command layer, over the bridge the page's start
// object names; resolves to the result's status and error.
constexpr const char* kCall = R"(
const { call } = await import("/assets/placeholder-bridge.js");
try {
  const result = await call(CMD, {});
  return { status: result.status, error: result.error ?? null };
} catch (error) {
  return { thrown: error.message };
})";

std::string call_script(const std::string& command) {
    std::string script = kCall;
    script.replace(script.find("CMD"), 3, json(command).dump());
    return script;
}

class BrowserBridge : public testing::Test {
protected:
    void SetUp() override {
        if (test::run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
        app_ = std::make_unique<test::TestBridgeApp>(WIM_DAX_BINARY, home_,
                                                     home_.root() / "bridge.json");
        ASSERT_TRUE(app_->ready() && app_->bridge().is_object()) << app_->output();
    }
    void TearDown() override {
        if (app_) {
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        }
    }

    // A browser showing `path` as the window `label`, with the start scripts that window's view
    // gets and the bridge's address in place of the message handler.
    std::unique_ptr<test::WebDriverSession> open(std::string_view label, const std::string& path) {
        auto session =
            test::WebDriverSession::start(home_.root() / ("profile-" + std::string(label)));
        EXPECT_TRUE(session) << session.error();
        if (!session) {
            return nullptr;
        }
        const auto& bridge = app_->bridge();
        auto scripts = ui::view_start_scripts(label, "test");
        scripts.front() = ui::shell_start_script({{"label", label},
                                                  {"platform", "linux"},
                                                  {"version", "test"},
                                                  {"bridge", "websocket"},
                                                  {"url", bridge["url"]},
                                                  {"token", bridge["token"]}});
        for (const auto& script : scripts) {
            EXPECT_TRUE((*session)->add_start_script(script));
        }
        EXPECT_TRUE((*session)->navigate(app_->origin() + path));
        return std::move(*session);
    }

    static void expect_no_policy_error(test::WebDriverSession& browser, std::string_view page) {
        const auto console = browser.console();
        ASSERT_TRUE(console) << console.error();
        for (const auto& entry : *console) {
            EXPECT_EQ(entry.value("message", "").find("Content Security Policy"), std::string::npos)
                << page << ": " << entry.dump();
        }
    }

    test::TempHome home_;
    std::unique_ptr<test::TestBridgeApp> app_;
};

TEST_F(BrowserBridge, TheMainPageReachesTheCoreAndItsShimStopsIpcFetches) {
    auto browser = open(ui::kMainWindowLabel, "/");
    ASSERT_TRUE(browser);
    const auto answer = browser->run(R"(
for (let i = 0; i < 100; ++i) {
  const output = document.getElementById("bridge-answer");
  if (output && output.dataset.status !== "waiting") {
    return output.dataset.status + ": " + output.textContent;
  }
  await new Promise((r) => setTimeout(r, 50));
}
return "still waiting";)");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->get<std::string>().starts_with("ok: get_app_settings answered with "))
        << *answer << app_->output();
    // The page as the user sees it, for a look by eye.
    EXPECT_TRUE(browser->screenshot(std::filesystem::current_path() / "browser_main_page.png"));

    const auto fetched = browser->run(R"(
try { await fetch("ipc://localhost/x"); return "resolved"; }
catch (e) { return (e instanceof TypeError) + " " + e.message; })");
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_TRUE(fetched->get<std::string>().starts_with("true ")) << *fetched;

    const auto again =
        browser->run("const before = window.fetch;" + std::string(ui::fetch_ipc_shim()) +
                     "return window.fetch === before;");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, true) << "a second run adds no wrapper";
    expect_no_policy_error(*browser, "/");
}

TEST_F(BrowserBridge, EachPageIsAnsweredOrRefusedAsItsLabelAllows) {
    const struct {
        std::string_view label;
        const char* path;
        const char* command;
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
        auto browser = open(c.label, c.path);
        ASSERT_TRUE(browser);
        const auto got = browser->run(call_script(c.command));
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, c.want) << c.label << " " << c.command;
        expect_no_policy_error(*browser, c.path);
    }
}

}  // namespace
}  // namespace wim_dax::app
