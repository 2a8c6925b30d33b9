/*
 * Checks which application a dictation is taken to go into and when a browser is asked for its
 * address. Tables of cases set up the fake front application, the headless windows and the write
 * rules, then run the detection alone or a whole dictation start. Results are read from the return
 * value, the dictation targets, the events and the call log. The browser fixture puts its own
 * function in place of the address lookup; it logs the question and can delay the answer, which
 * makes both the asking and the time limit testable.
 */
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "actions/dictation/active_app.h"
#include "actions/dictation/transcribe_action.h"
#include "dictation_fixture.h"
#include "platform/native_bridge/active_browser_url.h"
#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/write_rules.h"
#include "settings/field/write_rules_url_capture_enabled.h"
#include "support/log_capture.h"

namespace wim_dax::actions::dictation {
namespace {

using namespace std::chrono_literals;
using test::DictationHarness;

const std::string kNull = "Null response while looking up frontmost app";

// When the lookup fails, a focused window of our own stands in under our own id and name, but the
// recording overlay does not count as one. A focus question that fails is passed over: with "main"
// failing and "settings" focused the result is still Wim Dax.
TEST(FrontApplication, OwnWindowFallbackSkipsTheOverlay) {
    const struct {
        const char* name;
        std::expected<ActiveAppContext, std::string> front;
        std::vector<std::pair<std::string, std::expected<bool, std::string>>> focus;
        std::optional<ActiveAppContext> expected;
    } cases[] = {
        {"the front application is known",
         ActiveAppContext{"org.example.mail", "Mail"},
         {{"main", true}},
         ActiveAppContext{"org.example.mail", "Mail"}},
        {"our main window has the focus",
         std::unexpected(kNull),
         {{"main", true}},
         ActiveAppContext{"com.tavrolin.wimdax", "Wim Dax"}},
        {"only the overlay has the focus",
         std::unexpected(kNull),
         {{"recording_overlay", true}, {"main", false}},
         std::nullopt},
        {"a failing focus question is skipped",
         std::unexpected(kNull),
         {{"main", std::unexpected(std::string("gone"))}, {"settings", true}},
         ActiveAppContext{"com.tavrolin.wimdax", "Wim Dax"}},
        {"nothing has the focus", std::unexpected(kNull), {{"main", false}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DictationHarness harness;
        harness.front_app->set(c.front, std::nullopt);
        std::vector<std::string> labels;
        for (const auto& [label, focused] : c.focus) {
            labels.push_back(label);
            harness.windows->set_focused(label, focused);
        }
        harness.windows->set_labels(labels);
        wim_dax::test::LogCapture logs;
        EXPECT_EQ(detect_front_application(*harness.app), c.expected);
        // The failed lookup is logged once, whether or not one of our windows then steps in.
        EXPECT_EQ(logs.count(log::Level::Debug, "Could not detect frontmost app: " + kNull),
                  c.front ? 0u : 1u);
    }
}

settings::WriteRule url_rule(std::string id, std::vector<std::string> bundle_ids,
                             std::vector<std::string> patterns) {
    settings::WriteRule rule;
    // The id is copied here and moved into the name on the next line, so these two lines cannot
    // change places.
    rule.id = id;
    rule.name = std::move(id);
    rule.enabled = true;
    rule.matchers.bundle_ids = std::move(bundle_ids);
    rule.matchers.url_patterns = std::move(patterns);
    return rule;
}

// Starts a dictation into a browser and tells whether its address was asked for.
class BrowserAddressTest : public testing::Test {
protected:
    void SetUp() override {
        harness_.front_app->set(ActiveAppContext{"org.example.Browser", "Browser"}, 9);
        // The delay is read when the question comes, so a test can change it between two starts.
        harness_.app->browser_url = [this](const char* bundle_id) {
            harness_.log->record("browser_url", bundle_id);
            std::this_thread::sleep_for(answer_delay_);  // a busy main thread
            // The result is memory from strdup, to be released with free by whoever takes it. The
            // blanks on both sides are there for the test that expects a trimmed address.
            return ::strdup("  https://docs.example.com/guide  ");
        };
    }
    void start_with(std::vector<settings::WriteRule> rules, bool capture = true) {
        harness_.change([&](auto& s) {
            // Replaces the whole list, so rules of an earlier case do not carry over.
            settings::field::write_rules(s) = std::move(rules);
            settings::field::write_rules_url_capture_enabled(s) = capture;
            settings::field::app_aware_tone_enabled(s) = true;
        });
        const TranscribeAction action(TranscribeAction::kDictation, false);
        action.start(*harness_.app, "transcribe", "ctrl+space");
    }

    DictationHarness harness_;
    std::chrono::milliseconds answer_delay_{0};
};

TEST_F(BrowserAddressTest, AskedOnlyWhenARuleForThisAppHasAPattern) {
    // Without bundle ids it fits any application and it has a usable pattern, so being disabled is
    // the one reason not to ask.
    settings::WriteRule disabled = url_rule("off", {}, {"docs.example.com"});
    disabled.enabled = false;
    const struct {
        const char* name;
        std::vector<settings::WriteRule> rules;
        bool capture;
        bool asked;
    } cases[] = {
        {"upper-case bundle id of this browser",
         {url_rule("b", {"ORG.EXAMPLE.BROWSER"}, {"x.com"})},
         true,
         true},
        {"any-app rule with a pattern", {url_rule("any", {}, {"x.com"})}, true, true},
        {"pattern that normalises to nothing",
         {url_rule("blank", {}, {" https:// "})},
         true,
         false},
        {"disabled rule", {disabled}, true, false},
        {"rule of another app", {url_rule("other", {"org.example.mail"}, {"x.com"})}, true, false},
        {"address capture off", {url_rule("any", {}, {"x.com"})}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one harness and its log keeps growing, so the difference is compared:
        // after two cases that asked, a third that does not gives 2 - 2 = 0.
        const std::size_t before = harness_.log->count("browser_url");
        start_with(c.rules, c.capture);
        EXPECT_EQ(harness_.log->count("browser_url") - before, c.asked ? 1u : 0u);
    }
}

TEST_F(BrowserAddressTest, AnAnswerInTimeIsTakenTrimmedALateOneIsNot) {
    const struct {
        std::chrono::milliseconds main_thread_delay;
        // The time limit lies between the two delays: an answer after 400 ms is used, one after
        // 600 ms is dropped. The dictation starts in both cases and only its target lacks the
        // address.
        std::optional<std::string> url;
    } cases[] = {{400ms, "https://docs.example.com/guide"}, {600ms, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.main_thread_delay.count());
        // Tasks left over from the previous case must finish first, or they could emit into the
        // emptied events or read the delay while it is being changed.
        harness_.settle();
        harness_.events->clear();
        answer_delay_ = c.main_thread_delay;
        start_with({url_rule("docs", {}, {"docs.example.com/*"})});
        const auto target = dictation_targets().find("transcribe");
        ASSERT_TRUE(target);
        EXPECT_EQ(target->url, c.url);
        const auto matched = harness_.events->payloads("write-rule-matched");
        if (c.url) {
            ASSERT_FALSE(matched.empty());
            // The latest event is checked, without fixing how many there were.
            EXPECT_EQ(matched.back()["matched_url"], *c.url);
            EXPECT_EQ(matched.back()["matched_url_pattern"], "docs.example.com/*");
        }
        EXPECT_EQ(harness_.events->payloads("write-rule-cleared").size(), c.url ? 0u : 1u)
            << "without the address the URL rule cannot match";
    }
}

TEST(FrontApplication, TheBridgeKnowsNoBrowser) {
    EXPECT_EQ(active_browser_url_for_bundle_id("org.example.Browser"), nullptr);
}

}  // namespace
}  // namespace wim_dax::actions::dictation
