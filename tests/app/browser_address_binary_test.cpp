// Write rules for web addresses in the running program, on a desktop of the test's own with
// Chromium in front: the program, started with a rule for an address, turns on the session's
// accessibility switch; Chromium, started after it as a user starts it, shows a page of a
// server on 127.0.0.1 whose field reports what it receives. The write-rule settings show the
// page's address; a signalled dictation is then pasted there, with the trailing space of the
// rule only when the rule's pattern fits the page.
#include <csignal>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/test_bridge/bridge_client.h"
#include "dictation_desktop.h"
#include "dictation_fixture.h"
#include "support/background_process.h"
#include "support/chromium_window.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/process.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPage = R"(<!doctype html>
<title>Known page</title>
<input id="field">
<script>
const field = document.getElementById('field');
field.addEventListener('input', () => fetch('/typed?v=' + encodeURIComponent(field.value)));
window.addEventListener('load', () => { field.focus(); fetch('/ready'); });
</script>)";

struct RuleCase {
    std::string name;
    std::string url_pattern;
    std::string received;  // what the page's field holds after the paste
    friend void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }
};

class BrowserAddressBinary : public test::DictationDesktopTest,
                             public testing::WithParamInterface<RuleCase> {
protected:
    void SetUp() override {
        screen_ = "1280x800x24";
        DictationDesktopTest::SetUp();
        if (IsSkipped())
            return;
        if (!test::ChromiumWindow::installed())
            GTEST_SKIP() << "chromium is not installed (Debian's chromium)";
        site_.on("GET", "/form/page",
                 test::ScriptedResponse{.content_type = "text/html", .body = kPage});
        site_.on("GET", "/ready", test::ScriptedResponse{.body = "{}"});
        site_.on("GET", "/typed", test::ScriptedResponse{.body = "{}"});
    }

    void TearDown() override {
        browser_.reset();
        DictationDesktopTest::TearDown();
    }

    // The program with one rule: a trailing space for the pages that fit `pattern`.
    void start_app(const std::string& pattern) {
        home_.set_env("WIM_DAX_TEST_BRIDGE", (home_.root() / "bridge.json").string());
        launch_app([&](nlohmann::json& s) {
            s["append_trailing_space"] = false;
            s["write_rules"] = nlohmann::json::array(
                {{{"id", "site"},
                  {"name", "Known site"},
                  {"enabled", true},
                  {"priority", 0},
                  {"matchers",
                   {{"bundle_ids", nlohmann::json::array()}, {"url_patterns", {pattern}}}},
                  {"overrides", {{"append_trailing_space", true}}}}});
        });
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
        ASSERT_TRUE(
            app_->wait_for_output("Turned on the desktop's accessibility support", test::kLogWait))
            << app_->output();
    }

    // Chromium with the page in front, its field focused.
    void open_page() {
        browser_ = std::make_unique<test::ChromiumWindow>(home_.root() / "chromium",
                                                          site_.base_url() + "/form/page");
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (site_.requests("GET", "/ready").empty() || !browser_in_front()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << browser_->output();
            std::this_thread::sleep_for(100ms);
        }
    }

    // The address the write-rule settings show for Chromium, asked over the test bridge as
    // the settings window asks it, until it is `page`; the last answer.
    nlohmann::json address_in_settings(const std::string& page) {
        const auto bridge = nlohmann::json::parse(test::read_file(home_.root() / "bridge.json"));
        const std::string origin = bridge["origin"];
        test::BridgeClient client(std::stoi(origin.substr(origin.rfind(':') + 1)), origin);
        client.send({{"type", "hello"}, {"token", bridge["token"]}, {"label", "main"}});
        EXPECT_TRUE(client.receive().message) << app_->output();
        nlohmann::json address;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (int id = 1; address != page && std::chrono::steady_clock::now() < deadline; ++id) {
            client.send({{"type", "invoke"},
                         {"id", id},
                         {"cmd", "get_frontmost_url_for_write_rules"},
                         {"args", {{"bundleId", "Chromium"}}}});
            for (auto got = client.receive(); got.message; got = client.receive()) {
                if ((*got.message)["type"] == "result" && (*got.message)["id"] == id) {
                    address = (*got.message)["data"];
                    break;
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        return address;
    }

    bool browser_in_front() const {
        const auto active = test::run_process({"xdotool", "getactivewindow", "getwindowpid"});
        return active.exit_code == 0 &&
               std::strtol(active.output.c_str(), nullptr, 10) == browser_->pid();
    }

    // What the page's field last reported.
    std::optional<std::string> received() const {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto typed = site_.requests("GET", "/typed");
            if (!typed.empty()) {
                const auto value = typed.back().query.find("v");
                return value == typed.back().query.end() ? std::string() : value->second;
            }
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    test::FakeHttpServer site_;
    std::unique_ptr<test::ChromiumWindow> browser_;
};

TEST_P(BrowserAddressBinary, TheRuleOfThePagesAddressShapesTheDictation) {
    const RuleCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_app(c.url_pattern));
    ASSERT_NO_FATAL_FAILURE(open_page());
    const std::string page = site_.base_url() + "/form/page";
    ASSERT_EQ(address_in_settings(page), page) << app_->output();
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_EQ(received(), c.received) << app_->output();
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transcription_text, test::kGoForwardText);
}

INSTANTIATE_TEST_SUITE_P(Patterns, BrowserAddressBinary,
                         testing::Values(RuleCase{"APatternOfThePageApplies", "127.0.0.1:*/form/*",
                                                  std::string(test::kGoForwardText) + " "},
                                         RuleCase{"APatternOfAnotherPathDoesNot",
                                                  "127.0.0.1:*/other/*", test::kGoForwardText}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace wim_dax::app
