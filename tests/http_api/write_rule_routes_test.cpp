// The write-rule routes over a real settings file: each change is written once, announced once
// and answered with the state read back.
#include "http_api/write_rule_routes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service_text_previews.h"
#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/write_rules.h"
#include "settings/field/write_rules_enabled_override.h"
#include "settings/field/write_rules_url_capture_enabled.h"
#include "settings_file_routes.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;

// The app is derived from the id, so rules with different ids do not compete for one: "a" becomes
// "Rule a" for com.example.a. The conflict checks and the resolve cases below build on these
// names.
settings::WriteRule rule(std::string id, std::int32_t priority = 0, bool enabled = true) {
    settings::WriteRule made;
    made.id = id;
    made.name = "Rule " + id;
    made.enabled = enabled;
    made.priority = priority;
    made.matchers.bundle_ids = {"com.example." + id};
    return made;
}

struct WriteRuleRoutes : test::SettingsFileRoutes {
    // Replaces the whole list directly in the settings, not through a route.
    void store(std::vector<settings::WriteRule> rules) {
        settings->update_settings(
            [&](settings::AppSettings& s) { settings::field::write_rules(s) = rules; });
        // Drops the events so far, so that a later count covers the requests made after this call.
        api.events.clear();
    }
};

// Both settings are given a value first, so the answers do not hang on defaults. With app-aware
// tone on, a dropped override shows up as enabled again.
TEST_F(WriteRuleRoutes, TheSwitchIsOverriddenThenHandedBackToAppAwareTone) {
    settings->update_settings([](settings::AppSettings& s) {
        settings::field::app_aware_tone_enabled(s) = true;
        settings::field::write_rules_url_capture_enabled(s) = false;
    });
    // For the enabled route an empty object and an explicit null both drop the override, so the
    // answer goes from false back to true. The URL capture route also takes its value from an
    // array by position, and ignores a key it does not know.
    const struct {
        const char* route;
        const char* body;
        bool enabled;
        bool url_capture;
    } cases[] = {
        {"enabled", R"({"enabled":false})", false, false},
        {"enabled", "{}", true, false},
        {"enabled", R"({"enabled":false})", false, false},
        {"enabled", R"({"enabled":null})", true, false},
        {"url-capture-enabled", R"([true])", true, true},
        {"url-capture-enabled", R"({"enabled":false,"other":1})", true, false},
    };
    for (const auto& c : cases) {
        api.events.clear();
        const auto reply = api.call("POST", std::string("/v1/write-rules/") + c.route, c.body);
        ASSERT_EQ(reply.status, 200) << c.body << reply.body;
        const auto answer = Json::parse(reply.body);
        EXPECT_EQ(answer.begin().key(), "status");
        EXPECT_EQ(answer, Json({{"status", "ok"},
                                {"enabled", c.enabled},
                                {"url_capture_enabled", c.url_capture},
                                {"rules", Json::array()}}))
            << c.body;
        EXPECT_EQ(announced(), 1U) << c.body;
        EXPECT_EQ(stored()["write_rules_url_capture_enabled"], c.url_capture);
    }
    // The last change to the switch was null, so the override is gone from the file; the "enabled"
    // answers after it came from the tone setting and not from a stored true.
    EXPECT_TRUE(stored()["write_rules_enabled_override"].is_null());
    // An empty object, which hands the other switch back, is refused here: this setting has
    // nothing to fall back to, so the value must be present and a boolean.
    for (const char* body : {"{}", R"({"enabled":"yes"})"}) {
        const auto reply = api.call("POST", "/v1/write-rules/url-capture-enabled", body);
        EXPECT_EQ(reply.status, 422) << body;
    }
}

// Priorities start at ten times the length of the list sent and drop by ten after each id that
// names a rule. Three ids give 30, 20, 10. In ["A","b","zz"] the first matches nothing, as case
// counts, and takes no step, so "b" gets the full 30. In ["b","b"] the rule gets 20, then 10, and
// keeps the last.
TEST_F(WriteRuleRoutes, ReorderGivesPrioritiesInListOrderAndSortsStably) {
    // Rules not named keep their priority, and equal ones keep their earlier order: "a" and "c"
    // both stay at 5, with "a" first. An empty list changes no priority but still sorts, so 7
    // comes before 1.
    const struct {
        std::vector<settings::WriteRule> rules;
        const char* ids;
        std::vector<std::string> order;
        std::vector<int> priorities;
    } cases[] = {
        {{rule("a"), rule("b"), rule("c")}, R"(["c","a","b"])", {"c", "a", "b"}, {30, 20, 10}},
        {{rule("a", 5), rule("b", 0), rule("c", 5)}, R"(["b"])", {"b", "a", "c"}, {10, 5, 5}},
        {{rule("a"), rule("b")}, R"(["b","b"])", {"b", "a"}, {10, 0}},
        {{rule("a"), rule("b")}, R"(["A","b","zz"])", {"b", "a"}, {30, 0}},
        {{rule("a", 1), rule("b", 7)}, "[]", {"b", "a"}, {7, 1}},
    };
    for (const auto& c : cases) {
        store(c.rules);
        const auto reply = api.call("POST", "/v1/write-rules/reorder",
                                    std::string(R"({"ordered_ids":)") + c.ids + "}");
        ASSERT_EQ(reply.status, 200) << c.ids << reply.body;
        const auto rules = Json::parse(reply.body)["rules"];
        EXPECT_EQ(ids(rules), c.order) << c.ids;
        std::vector<int> priorities;
        for (const auto& r : rules) {
            priorities.push_back(r["priority"]);
        }
        EXPECT_EQ(priorities, c.priorities) << c.ids;
        // Compared as plain JSON, so the order of keys inside a rule does not matter while the
        // order of the rules does.
        EXPECT_EQ(stored()["write_rules"], nlohmann::json::parse(rules.dump()))
            << "answered as stored: " << c.ids;
        EXPECT_EQ(announced(), 1U) << c.ids;
    }
    EXPECT_EQ(api.call("POST", "/v1/write-rules/reorder", R"({"ordered_ids":[1]})").status, 422);
}

TEST_F(WriteRuleRoutes, TestResolveNamesTheRuleThatWouldApplyAndChangesNothing) {
    // Without matchers this rule fits any app, and is what the cases fall back to when nothing
    // closer matches.
    auto any = rule("any");
    any.matchers.bundle_ids.clear();
    auto mail = rule("mail");
    auto off = rule("off", 0, false);
    // Keeps its bundle id and gains a URL pattern, so both must fit: the same app without a URL
    // falls back to "any".
    auto docs = rule("docs");
    docs.matchers.url_patterns = {"docs.example.com"};
    store({any, mail, off, docs});
    // The switch is off for all the cases below, and rules are resolved all the same.
    settings->update_settings(
        [](settings::AppSettings& s) { settings::field::write_rules_enabled_override(s) = false; });
    api.events.clear();
    // The app name is answered only along with a usable bundle id: with a blank one "Mail" is
    // dropped and the answer is null, while a bundle id without a name gives an empty string. The
    // name is given back even when the fallback rule applies.
    const struct {
        const char* body;
        Json expected;  // rule_id, matched_app_name, matched_url_pattern
    } cases[] = {
        {"{}", {"any", nullptr, nullptr}},
        {R"({"bundle_id":"   ","app_name":"Mail"})", {"any", nullptr, nullptr}},
        {R"({"bundle_id":"com.example.mail"})", {"mail", "", nullptr}},
        {R"({"bundle_id":"com.example.off","app_name":"Off"})", {"any", "Off", nullptr}},
        {R"({"bundle_id":"com.example.docs","app_name":"D"})", {"any", "D", nullptr}},
        {R"({"bundle_id":"com.example.docs","url":"https://docs.example.com/a"})",
         {"docs", "", "docs.example.com"}},
        {R"({"bundle_id":"com.example.mail","url":"https://other.example"})",
         {"mail", "", nullptr}},
    };
    for (const auto& c : cases) {
        const auto reply = api.call("POST", "/v1/write-rules/test-resolve", c.body);
        ASSERT_EQ(reply.status, 200) << c.body << reply.body;
        const auto answer = Json::parse(reply.body);
        // When no rule applies the answer is a bare null, which has no keys to read, so the case
        // must stop here.
        ASSERT_TRUE(answer.is_object()) << c.body << reply.body;
        EXPECT_EQ(answer.begin().key(), "rule_id");
        EXPECT_EQ(answer["rule_id"], c.expected[0]) << c.body;
        EXPECT_EQ(answer["matched_app_name"], c.expected[1]) << c.body;
        EXPECT_EQ(answer["matched_url_pattern"], c.expected[2]) << c.body;
        EXPECT_EQ(answer["overrides"].size(), 11U);
    }
    // With only a disabled rule left there is no fallback either, and the answer is null with no
    // object around it.
    store({off});
    EXPECT_EQ(api.call("POST", "/v1/write-rules/test-resolve", "{}").body, "null");
    EXPECT_EQ(announced(), 0U);
}

// Reading the list takes no notice of a query string or a body: the answer is the same text as for
// the bare request. It starts with "enabled", whereas the answers to changes start with "status".
TEST_F(WriteRuleRoutes, TheListHasNoStatusAndDeleteTrimsItsId) {
    store({rule("a"), rule("b")});
    const auto listed = api.call("GET", "/v1/write-rules?x=1", R"({"ignored":true})");
    ASSERT_EQ(listed.status, 200) << listed.body;
    const auto list = Json::parse(listed.body);
    EXPECT_EQ(list.begin().key(), "enabled");
    EXPECT_FALSE(list.contains("status"));
    EXPECT_EQ(ids(list["rules"]), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(listed.body, api.call("GET", "/v1/write-rules").body);

    // The rows build on each other: "b" is gone after the first. An unknown id is no error; it
    // leaves the list alone but is still announced like a real deletion. An id of nothing but
    // white space is refused and announces nothing.
    const struct {
        const char* body;
        int status;
        std::vector<std::string> left;
    } cases[] = {
        {R"({"id":" b "})", 200, {"a"}},
        {R"({"id":"unknown"})", 200, {"a"}},
        {R"({"id":" \t"})", 400, {"a"}},
    };
    for (const auto& c : cases) {
        api.events.clear();
        const auto reply = api.call("POST", "/v1/write-rules/delete", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body << reply.body;
        EXPECT_EQ(ids(stored()["write_rules"]), c.left) << c.body;
        EXPECT_EQ(announced(), c.status == 200 ? 1U : 0U) << c.body;
        if (c.status == 400) {
            EXPECT_EQ(reply.body, R"({"error":"id is required."})");
        }
    }
}

// A save body with all six keys; the lists go into `matchers`.
std::string save_body(const std::string& id, const std::string& name, bool enabled,
                      std::vector<std::string> bundle_ids = {},
                      std::vector<std::string> url_patterns = {}) {
    // Priority 3 and the tone differ from what rule() makes, so a replaced rule can be told from
    // the stored one. The unknown override goes along in every save built here and must not get it
    // refused.
    return Json{{"id", id},
                {"name", name},
                {"enabled", enabled},
                {"priority", 3},
                {"matchers", {{"bundle_ids", bundle_ids}, {"url_patterns", url_patterns}}},
                {"overrides", {{"tone_id", "warm"}, {"unknown", 1}}}}
        .dump();
}

// A known id is replaced where it stands and a new one goes to the end, an empty id included. The
// rows share one settings file, so each starts from the rules the earlier ones left; moving a row
// changes what the later ones conflict with.
TEST_F(WriteRuleRoutes, SaveReplacesInPlaceOrAppendsAfterTheConflictChecks) {
    store({rule("a", 0), rule("b", 0)});
    const struct {
        std::string body;
        std::string error;  // empty: saved
        std::vector<std::string> order;
    } cases[] = {
        {save_body("a", "Renamed", true, {"com.example.new"}), "", {"a", "b"}},
        {save_body("", "Empty id", false), "", {"a", "b", ""}},
        {save_body("c", "  ", true), "Profile name is required.", {"a", "b", ""}},
        {save_body("any1", "Any one", true), "", {"a", "b", "", "any1"}},
        {save_body("any2", "Any two", true),
         R"("Any two" conflicts with "Any one". Only one enabled Any app profile is allowed.)",
         {"a", "b", "", "any1"}},
        {save_body("any2", "Any two", false), "", {"a", "b", "", "any1", "any2"}},
        {save_body("dup", "Dup", true, {" COM.EXAMPLE.B "}),
         R"("Dup" and "Rule b" both target the same app. Each app can only have one default )"
         R"(Write profile.)",
         {"a", "b", "", "any1", "any2"}},
        {save_body("blank", "Blank", true, {"  "}), "", {"a", "b", "", "any1", "any2", "blank"}},
        {save_body("url1", "Url one", true, {"com.example.b"}, {"https://Example.com/docs//"}),
         "",
         {"a", "b", "", "any1", "any2", "blank", "url1"}},
        {save_body("url2", "Url two", true, {}, {" example.COM/docs "}),
         R"("Url two" and "Url one" both target URL pattern "example.com/docs". Each URL )"
         R"(pattern can only belong to one Write profile.)",
         {"a", "b", "", "any1", "any2", "blank", "url1"}},
        {save_body("url3", "Url three", true, {}, {"HTTPS://example.com/docs"}),
         "",
         {"a", "b", "", "any1", "any2", "blank", "url1", "url3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        api.events.clear();
        const auto reply = api.call("POST", "/v1/write-rules", c.body);
        if (c.error.empty()) {
            ASSERT_EQ(reply.status, 200) << reply.body;
            EXPECT_EQ(Json::parse(reply.body).begin().key(), "status");
            EXPECT_EQ(announced(), 1u);
        } else {
            // A refused save must leave no trace: no event here, and below the same ids as before
            // it.
            EXPECT_EQ(reply.status, 400);
            EXPECT_EQ(reply.body, Json({{"error", c.error}}).dump());
            EXPECT_EQ(announced(), 0u);
        }
        // Read from the settings file, not from the reply, so this shows what was really kept.
        EXPECT_EQ(ids(stored()["write_rules"]), c.order);
    }
    // "a" is still first after all the saves, now with the name, priority and overrides from its
    // body in place of its old ones.
    const auto renamed = stored()["write_rules"][0];
    EXPECT_EQ(renamed["name"], "Renamed");
    EXPECT_EQ(renamed["priority"], 3);
    EXPECT_EQ(renamed["overrides"]["tone_id"], "warm");
}

// Matchers and overrides may be empty but not left out. 4294967296 is 2 to the power of 32 and
// does not fit the 32-bit priority, while -1 does. A key given twice inside the overrides is
// refused, where a plain JSON parse would quietly keep one of the two.
TEST_F(WriteRuleRoutes, SaveNeedsEveryKeyAndRefusesARepeatedOneInside) {
    const std::string refused[] = {
        R"({"id":"x","name":"X","enabled":true,"priority":0,"matchers":{}})",
        R"({"id":"x","name":"X","enabled":true,"priority":0,"overrides":{}})",
        R"({"id":"x","name":"X","enabled":true,"priority":4294967296,"matchers":{},"overrides":{}})",
        R"({"id":"x","name":"X","enabled":true,"priority":0,"matchers":{},)"
        R"("overrides":{"tone_id":"a","tone_id":"b"}})",
    };
    for (const auto& body : refused) {
        EXPECT_EQ(api.call("POST", "/v1/write-rules", body).status, 422) << body;
    }
    const auto reply = api.call(
        "POST", "/v1/write-rules",
        R"({"id":"x","name":"X","enabled":true,"priority":-1,"matchers":{},"overrides":{}})");
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(ids(stored()["write_rules"]), std::vector<std::string>{"x"});
}

// One such key refuses the whole save; it is not dropped while the rest is kept. The valid tone
// beside it does not help, and a null value is refused just like a path.
TEST_F(WriteRuleRoutes, ARuleNamingAProgramSettingIsRefusedWithItsSentence) {
    store({rule("a")});
    const struct {
        Json overrides;
        const char* error;
    } cases[] = {
        {{{"tone_id", "warm"}, {"speech_runtime_path", "/tmp/speech"}},
         "The speech runtime folder holds a program that Wim Dax runs as you, so only you choose "
         "it, in the Wim Dax window; the local API cannot set it."},
        {{{"external_script_path", nullptr}},
         "The external script receives every dictation, so only you choose it, in the Wim Dax "
         "window (Settings → Output & Paste → Paste Method); the local API cannot set it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overrides.dump());
        // This rule fits any app and the stored one names its app, so the two do not conflict and
        // the refusal can only come from the overrides.
        auto body = Json::parse(save_body("b", "Rule b", true));
        body["overrides"] = c.overrides;
        const auto reply = api.call("POST", "/v1/write-rules", body.dump());
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body, Json({{"error", c.error}}).dump());
        EXPECT_EQ(announced(), 0u);
        EXPECT_EQ(ids(stored()["write_rules"]), std::vector<std::string>{"a"});
    }
}

TEST_F(WriteRuleRoutes, PreviewRunsADisabledRuleAndNamesWhatIsMissing) {
    // The previews work on the fixture's own settings object, so they see the rules that store()
    // puts there, and the server is given a new state that holds them.
    const auto previews = std::make_shared<test::ServiceTextPreviews>(settings);
    api.serve_with(RouteState(api.loopback, settings, {}, {.previews = previews}));
    store({rule("off", 0, false)});
    const auto before = stored();
    // The rule id is trimmed before the lookup, and a disabled rule can be previewed. A blank id,
    // a blank text and an unknown rule each have their own sentence; a null error marks the row
    // that succeeds.
    const struct {
        const char* body;
        int status;
        const char* error;
    } cases[] = {
        {R"({"rule_id":" off ","text":"hello there"})", 200, nullptr},
        {R"({"rule_id":" ","text":"hello there"})", 400, "rule_id is required."},
        {R"({"rule_id":"off","text":"  "})", 400, "Sample text is required."},
        {R"({"rule_id":"gone","text":"hello"})", 400, "Dictation Mode was not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto reply = api.call("POST", "/v1/write-rules/preview", c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        if (c.error) {
            EXPECT_EQ(reply.body, Json({{"error", c.error}}).dump());
        } else {
            EXPECT_EQ(Json::parse(reply.body)["raw_text"], "hello there");
        }
    }
    // Compares the whole settings with the copy taken before the loop, so a preview that wrote
    // anything at all would show up here.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(announced(), 0u);
}

}  // namespace
}  // namespace wim_dax::http_api
