// The write-rule routes over a real settings file: each change is written once, announced once
// and answered with the state read back.
#include "http_api/write_rule_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "settings/settings_service.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;

settings::WriteRule rule(std::string id, std::int32_t priority = 0, bool enabled = true) {
    settings::WriteRule made;
    made.id = id;
    made.name = "Rule " + id;
    made.enabled = enabled;
    made.priority = priority;
    made.matchers.bundle_ids = {"com.example." + id};
    return made;
}

struct WriteRuleRoutes : ::testing::Test {
    WriteRuleRoutes() { api.serve_with(RouteState(api.loopback, settings)); }

    void store(std::vector<settings::WriteRule> rules) {
        settings->update_settings([&](settings::AppSettings& s) { s.write_rules = rules; });
        api.events.clear();
    }
    nlohmann::json stored() {
        settings->flush();
        std::ostringstream text;
        text << std::ifstream(data_dir / "settings_store.json").rdbuf();
        return nlohmann::json::parse(text.str())["settings"];
    }
    template <class Rules>
    std::vector<std::string> ids(const Rules& rules) {
        std::vector<std::string> listed;
        for (const auto& r : rules) {
            listed.push_back(r["id"]);
        }
        return listed;
    }
    std::size_t announced() const { return api.events.count("settings-changed"); }

    wim_dax::test::TempHome home;
    std::filesystem::path data_dir = home.data_dir() / "wim-dax";
    test::ApiTestServer api;
    std::shared_ptr<settings::SettingsService> settings = api.settings_in(data_dir);
};

TEST_F(WriteRuleRoutes, TheSwitchIsOverriddenThenHandedBackToAppAwareTone) {
    settings->update_settings([](settings::AppSettings& s) {
        s.app_aware_tone_enabled = true;
        s.write_rules_url_capture_enabled = false;
    });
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
    EXPECT_TRUE(stored()["write_rules_enabled_override"].is_null());
    for (const char* body : {"{}", R"({"enabled":"yes"})"}) {
        const auto reply = api.call("POST", "/v1/write-rules/url-capture-enabled", body);
        EXPECT_EQ(reply.status, 422) << body;
    }
}

TEST_F(WriteRuleRoutes, ReorderGivesPrioritiesInListOrderAndSortsStably) {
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
        EXPECT_EQ(stored()["write_rules"], nlohmann::json::parse(rules.dump()))
            << "answered as stored: " << c.ids;
        EXPECT_EQ(announced(), 1U) << c.ids;
    }
    EXPECT_EQ(api.call("POST", "/v1/write-rules/reorder", R"({"ordered_ids":[1]})").status, 422);
}

TEST_F(WriteRuleRoutes, TestResolveNamesTheRuleThatWouldApplyAndChangesNothing) {
    auto any = rule("any");
    any.matchers.bundle_ids.clear();
    auto mail = rule("mail");
    auto off = rule("off", 0, false);
    auto docs = rule("docs");
    docs.matchers.url_patterns = {"docs.example.com"};
    store({any, mail, off, docs});
    settings->update_settings(
        [](settings::AppSettings& s) { s.write_rules_enabled_override = false; });
    api.events.clear();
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
        ASSERT_TRUE(answer.is_object()) << c.body << reply.body;
        EXPECT_EQ(answer.begin().key(), "rule_id");
        EXPECT_EQ(answer["rule_id"], c.expected[0]) << c.body;
        EXPECT_EQ(answer["matched_app_name"], c.expected[1]) << c.body;
        EXPECT_EQ(answer["matched_url_pattern"], c.expected[2]) << c.body;
        EXPECT_EQ(answer["overrides"].size(), 11U);
    }
    store({off});
    EXPECT_EQ(api.call("POST", "/v1/write-rules/test-resolve", "{}").body, "null");
    EXPECT_EQ(announced(), 0U);
}

TEST_F(WriteRuleRoutes, TheListHasNoStatusAndDeleteTrimsItsId) {
    store({rule("a"), rule("b")});
    const auto listed = api.call("GET", "/v1/write-rules?x=1", R"({"ignored":true})");
    ASSERT_EQ(listed.status, 200) << listed.body;
    const auto list = Json::parse(listed.body);
    EXPECT_EQ(list.begin().key(), "enabled");
    EXPECT_FALSE(list.contains("status"));
    EXPECT_EQ(ids(list["rules"]), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(listed.body, api.call("GET", "/v1/write-rules").body);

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

}  // namespace
}  // namespace wim_dax::http_api
