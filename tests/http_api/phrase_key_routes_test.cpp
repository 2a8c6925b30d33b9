// The phrase-key routes over a real settings file: each change is written once, announced once
// and answered with the list read back; a refused one writes nothing.
#include "http_api/phrase_key_routes.h"

#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "settings/field/snippets.h"
#include "settings_file_routes.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::json;

// Sends requests to the phrase-key routes and compares the reply, the settings read back and the
// number of announced changes. Most tests seed a list with store and pass a table of requests to
// expect_answers, which runs them in order on the same settings, so an accepted case changes what
// the later ones meet. Replies whose key order, status or generated ids matter are checked outside
// the table. The last test sends creates, write rules and switch changes from several threads and
// counts what was kept.
settings::Snippet key(const std::string& id, std::string trigger, bool enabled = true) {
    return {
        .id = id, .trigger = std::move(trigger), .expansion = "Text of " + id, .enabled = enabled};
}

struct PhraseKeyRoutes : test::SettingsFileRoutes {
    // Writes the list straight into the settings, past the routes and their checks. The events are
    // cleared last, so that a test can count announcements from zero after seeding.
    void store(std::vector<settings::Snippet> snippets) {
        settings->update_settings(
            [&](settings::AppSettings& s) { settings::field::snippets(s) = snippets; });
        api.events.clear();
    }
    std::vector<std::string> stored_ids() { return ids(stored()["snippets"]); }
    // Built through Json so that quotes in a message are escaped, since replies are compared as
    // text.
    std::string error(const std::string& message) { return Json{{"error", message}}.dump(); }

    // Sends each case in turn; a refusal must leave the file and the events as they were.
    struct Case {
        const char* route;
        std::string body;
        std::string refusal;  // empty: accepted
    };
    // The state is read again before each case because an accepted one moves the starting point.
    // Only 200 and 400 fit this table; a body answered with 422 needs a call of its own.
    void expect_answers(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.route) + " " + c.body);
            const auto before = stored();
            const auto writes = announced();
            const auto reply = api.call("POST", c.route, c.body);
            if (c.refusal.empty()) {
                EXPECT_EQ(reply.status, 200) << reply.body;
                EXPECT_EQ(announced(), writes + 1);
                EXPECT_EQ(Json::parse(reply.body)["snippets"], stored()["snippets"]);
            } else {
                EXPECT_EQ(reply.status, 400);
                EXPECT_EQ(reply.body, error(c.refusal));
                EXPECT_EQ(stored(), before);
                EXPECT_EQ(announced(), writes);
            }
        }
    }
};

TEST_F(PhraseKeyRoutes, TheListAndEveryChangeAnswerInTheirKeyOrder) {
    auto reply = api.call("GET", "/v1/phrase-keys");
    EXPECT_EQ(reply.body, R"({"enabled":true,"snippets":[]})");
    reply = api.call("POST", "/v1/phrase-keys",
                     R"({"id":"   ","trigger":" omw ","expansion":"On my way"})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    // ordered_json keeps the keys as sent. Plain Json sorts them by name, which would put
    // "snippets" before "status" and hide the order under test.
    const auto answer = nlohmann::ordered_json::parse(reply.body);
    EXPECT_EQ(answer.begin().key(), "status");
    EXPECT_EQ(answer["status"], "ok");
    const auto& made = answer["snippets"][0];
    // The id sent was three spaces, which counts as no id, so one is generated.
    EXPECT_TRUE(std::regex_match(made["id"].get<std::string>(), std::regex("snippet_[0-9a-f]{32}")))
        << made["id"];
    // Comparing the dumped text checks three things at once: the key order, the trigger trimmed
    // from " omw " to "omw", and enabled being true when it was not sent.
    EXPECT_EQ(made.dump(), R"({"id":)" + made["id"].dump() +
                               R"(,"trigger":"omw","expansion":"On my way","enabled":true})");
    EXPECT_EQ(announced(), 1u);
    EXPECT_EQ(api.call("GET", "/v1/phrase-keys?x=1", R"({"ignored":1})").body,
              R"({"enabled":true,"snippets":[)" + made.dump() + "]}");
}

TEST_F(PhraseKeyRoutes, CreateRefusesATakenIdOrTriggerFoldingOnlyAToZ) {
    store({key("k1", "hello"), key("k2", "\xC3\xA4")});  // ä
    // One character over the limit of 60. The other trigger is 60 characters but 120 bytes, and
    // its acceptance below shows that characters are counted, not bytes.
    const std::string long_trigger(61, 'x');
    std::string two_byte_trigger;
    for (int i = 0; i < 60; ++i) {
        two_byte_trigger += "\xC3\xA9";  // é
    }
    expect_answers({
        {"/v1/phrase-keys", R"({"trigger":"  Hello  ","expansion":"x"})",
         "A phrase key for trigger 'Hello' already exists."},
        {"/v1/phrase-keys", R"({"id":"k1","trigger":"hello","expansion":"x"})",
         "Phrase key id 'k1' already exists."},
        {"/v1/phrase-keys", R"({"trigger":" \t ","expansion":"x"})", "trigger is required."},
        {"/v1/phrase-keys", R"({"trigger":"a","expansion":"\n"})", "expansion is required."},
        {"/v1/phrase-keys", Json{{"trigger", long_trigger}, {"expansion", "x"}}.dump(),
         "trigger must be 60 characters or fewer."},
        {"/v1/phrase-keys", R"({"trigger":"v","expansion":"{{nope}} and {{nope}}"})",
         "Unsupported Phrase Key variables: nope"},
        {"/v1/phrase-keys", R"({"trigger":"\u00c4","expansion":"capital"})", ""},
        {"/v1/phrase-keys", Json{{"trigger", two_byte_trigger}, {"expansion", "x"}}.dump(), ""},
        {"/v1/phrase-keys", R"({"id":"off","trigger":"off","expansion":"x","enabled":false})", ""},
    });
    const auto snippets = stored()["snippets"];
    // Two seeded keys and three accepted creates. New keys go to the end, so index 2 is the first
    // accepted one, sent without enabled.
    ASSERT_EQ(snippets.size(), 5u);
    EXPECT_EQ(snippets[2]["enabled"], true);
    EXPECT_EQ(snippets[4]["id"], "off");
    EXPECT_EQ(snippets[4]["enabled"], false);
}

TEST_F(PhraseKeyRoutes, UpdateChecksTheTriggerBeforeTheIdAndReplacesInPlace) {
    // "abc" starts switched off, so that the last check can tell a default of true from a value
    // left alone.
    store({key("abc", "hello", false), key("def", "bye")});
    // The second case has both an unknown id and a trigger taken by "def"; the trigger is
    // reported, which shows the order of the checks. In the last one "HELLO" folds to the trigger
    // "abc" already has, and a key does not clash with itself.
    expect_answers({
        {"/v1/phrase-keys/update", R"({"id":"  ","trigger":"a","expansion":"b"})",
         "id is required."},
        {"/v1/phrase-keys/update", R"({"id":"zzz","trigger":"BYE","expansion":"b"})",
         "A phrase key for trigger 'BYE' already exists."},
        {"/v1/phrase-keys/update", R"({"id":"zzz","trigger":"new","expansion":"b"})",
         "Phrase key id 'zzz' was not found."},
        {"/v1/phrase-keys/update", R"({"id":" abc ","trigger":"HELLO","expansion":"Hi there"})",
         ""},
    });
    const auto snippets = stored()["snippets"];
    EXPECT_EQ(ids(snippets), (std::vector<std::string>{"abc", "def"}));
    EXPECT_EQ(snippets[0]["trigger"], "HELLO");
    EXPECT_EQ(snippets[0]["expansion"], "Hi there");
    EXPECT_EQ(snippets[0]["enabled"], true) << "an update without `enabled` switches it on";
}

TEST_F(PhraseKeyRoutes, DeleteAndTheSwitch) {
    expect_answers(
        {{"/v1/phrase-keys/delete", R"({"id":"a"})", "Phrase key id 'a' was not found."}});
    store({key("a", "one"), key("b", "two"), key("c", "three")});
    // The switch is on by default, so sending true changes no value, yet it must still be
    // announced once like any accepted request.
    expect_answers({
        {"/v1/phrase-keys/delete", R"({"id":"x"})", "Phrase key id 'x' was not found."},
        {"/v1/phrase-keys/delete", R"({"id":" \t"})", "id is required."},
        {"/v1/phrase-keys/delete", R"({"id":" b "})", ""},
        {"/v1/phrase-keys/enabled", R"({"enabled":true})", ""},
        {"/v1/phrase-keys/enabled", R"({"enabled":false})", ""},
    });
    EXPECT_EQ(stored_ids(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(stored()["snippets_enabled"], false);
    EXPECT_EQ(api.call("POST", "/v1/phrase-keys/enabled", "{}").status, 422);
}

TEST_F(PhraseKeyRoutes, ReorderPutsTheListedFirstAndKeepsTheRestInOrder) {
    // In the second case "b" is named twice and its last place counts: "a" is at 1, "b" at 2, and
    // the unlisted "c" follows. Unknown ids are passed over, so the third case leaves the order
    // alone but is still accepted. In the fourth, " c " is trimmed and the blank id skipped, which
    // gives "c", "b", then the unlisted "a".
    const struct {
        const char* ordered_ids;
        std::vector<std::string> order;
    } cases[] = {
        {R"(["c","a"])", {"c", "a", "b"}},
        {R"(["b","a","b"])", {"a", "b", "c"}},
        {R"(["x"," y "])", {"a", "b", "c"}},
        {R"([" c ","","b"])", {"c", "b", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ordered_ids);
        // Seeded again for each case, since the one before has changed the order; this also resets
        // the count that must end at 1.
        store({key("a", "one"), key("b", "two"), key("c", "three")});
        const auto reply = api.call("POST", "/v1/phrase-keys/reorder",
                                    std::string(R"({"ordered_ids":)") + c.ordered_ids + "}");
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(ids(Json::parse(reply.body)["snippets"]), c.order);
        EXPECT_EQ(stored_ids(), c.order);
        EXPECT_EQ(announced(), 1u);
    }
    // A list of blank ids is refused just like an empty one, with 400, while a body without the
    // field gets 422.
    expect_answers({{"/v1/phrase-keys/reorder", R"({"ordered_ids":[""," "]})",
                     "ordered_ids must include at least one phrase key id."},
                    {"/v1/phrase-keys/reorder", R"({"ordered_ids":[]})",
                     "ordered_ids must include at least one phrase key id."}});
    EXPECT_EQ(api.call("POST", "/v1/phrase-keys/reorder", "{}").status, 422);
}

TEST_F(PhraseKeyRoutes, ExportAndImportMoveTheListAsText) {
    EXPECT_EQ(api.call("GET", "/v1/phrase-keys/export").body, R"({"json":"[]"})");
    store({{.id = "a", .trigger = "omw", .expansion = "On my way", .enabled = true},
           {.id = "b", .trigger = "brb", .expansion = "Be right back", .enabled = false}});
    const auto exported = Json::parse(api.call("GET", "/v1/phrase-keys/export").body)["json"];
    // The export is a string holding JSON, so its two-space indent and its key order are part of
    // what is compared.
    EXPECT_EQ(exported,
              "[\n  {\n    \"id\": \"a\",\n    \"trigger\": \"omw\",\n    \"expansion\": \"On my "
              "way\",\n    \"enabled\": true\n  },\n  {\n    \"id\": \"b\",\n    \"trigger\": "
              "\"brb\",\n    \"expansion\": \"Be right back\",\n    \"enabled\": false\n  }\n]");

    // Importing the list's own export adds nothing, because both keys are already there.
    auto reply = api.call("POST", "/v1/phrase-keys/import", Json{{"json", exported}}.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    std::vector<std::string> keys;
    const auto answer = nlohmann::ordered_json::parse(reply.body);
    for (const auto& [name, value] : answer.items()) {
        keys.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "imported", "enabled", "snippets"}));
    EXPECT_EQ(Json::parse(reply.body)["imported"], 0);
    EXPECT_EQ(announced(), 1u) << "written once, also when nothing was added";

    store({});
    // The object form is taken in sorted key order, not in the order of the text: "brb" comes
    // before "omw" and gets snippet_import_0.
    reply = api.call("POST", "/v1/phrase-keys/import",
                     Json{{"json", R"({"omw":"On my way","brb":"Be right back"})"}}.dump());
    EXPECT_EQ(Json::parse(reply.body)["imported"], 2);
    EXPECT_EQ(stored_ids(), (std::vector<std::string>{"snippet_import_0", "snippet_import_1"}));
    EXPECT_EQ(stored()["snippets"][0]["trigger"], "brb");
    // With snippet_import_0 already taken, the new id carries 13 digits before its index.
    reply = api.call("POST", "/v1/phrase-keys/import", Json{{"json", R"({"afk":"Away"})"}}.dump());
    EXPECT_TRUE(std::regex_match(stored_ids().back(), std::regex("snippet_import_[0-9]{13}_0")))
        << stored_ids().back();

    std::string many = "[";
    // Runs to 1000 inclusive, so 1001 entries, one over the limit. They are all blank, and the
    // limit is still what gets reported.
    for (int i = 0; i <= 1000; ++i) {
        many += std::string(i ? "," : "") + R"({"trigger":"","expansion":""})";
    }
    many += "]";
    expect_answers({
        {"/v1/phrase-keys/import", R"({"json":" \n "})", "json is required."},
        {"/v1/phrase-keys/import", Json{{"json", many}}.dump(),
         "Import limit is 1,000 phrase keys"},
        {"/v1/phrase-keys/import", Json{{"json", "7"}}.dump(),
         "Expected a JSON array, an object with a snippets array, or a trigger-to-expansion "
         "object"},
    });
    // Unlike a create, the import lower-cases every letter: "Ä" beside a stored "ä" is skipped.
    store({{.id = "u", .trigger = "\xC3\xA4", .expansion = "umlaut", .enabled = true}});
    reply = api.call("POST", "/v1/phrase-keys/import",
                     Json{{"json", Json{{"\xC3\x84", "capital"}}.dump()}}.dump());
    EXPECT_EQ(Json::parse(reply.body)["imported"], 0) << reply.body;
    EXPECT_EQ(announced(), 1u);
    const auto before_variables = stored();
    // The first two entries are good and the third is not, so a stored "one" or "two" would show a
    // partial import. The entries give "text" in place of "expansion".
    reply = api.call("POST", "/v1/phrase-keys/import",
                     Json{{"json", R"([{"trigger":"one","text":"1"},{"trigger":"two","text":"2"},)"
                                   R"({"trigger":"three","text":"{{nope}}"}])"}}
                         .dump());
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, error("Phrase key 'three' uses unsupported variable(s): nope"));
    EXPECT_EQ(stored(), before_variables) << "none of the three is stored";
    // An entry with both "trigger" and "key" is refused. Past the fixed prefix, the message is
    // only required to mention the trigger.
    reply = api.call("POST", "/v1/phrase-keys/import",
                     Json{{"json", R"([{"trigger":"a","key":"b","text":"c"}])"}}.dump());
    EXPECT_EQ(reply.status, 400);
    EXPECT_TRUE(Json::parse(reply.body)["error"].get<std::string>().starts_with(
        "Invalid phrase key format: "))
        << reply.body;
    EXPECT_NE(reply.body.find("trigger"), std::string::npos) << reply.body;
    EXPECT_EQ(stored(), before_variables);
}

TEST_F(PhraseKeyRoutes, TheTokenIsJudgedBeforeTheBody) {
    const auto url = api.url("/v1/phrase-keys");
    const std::pair<std::string, std::string> json = {"Content-Type", "application/json"};
    const std::pair<std::string, std::string> wrong = {"x-wim-dax-api-token", "wrong"};
    // This body lacks an expansion, which alone gives 422 on the next line; with a wrong token the
    // answer is 401, so the body has not been judged yet.
    EXPECT_EQ(test::send("POST", url, {json, wrong}, R"({"trigger":"a"})").status, 401);
    EXPECT_EQ(api.call("POST", "/v1/phrase-keys", R"({"trigger":"a"})").status, 422);
    EXPECT_EQ(test::send("POST", url, {json, wrong}, R"({"trigger":"a","expansion":"b"})").status,
              401);
    EXPECT_EQ(test::send("GET", url).status, 401);
    EXPECT_EQ(test::send("GET", api.url("/v1/phrase-keys/export")).status, 401);
    EXPECT_EQ(announced(), 0u);
}

// Changes sent at once take turns on the settings: none is lost. Eight clients keep the
// server under its limit of requests at once.
TEST_F(PhraseKeyRoutes, FortyCreatesAndFortyRuleSavesAtOnceWithSwitchTogglesAllStay) {
    // The number goes into the id, the name and the bundle id, so no two rules are alike and a
    // missing one shows in the count.
    const auto save = [](int i) {
        return Json{{"id", "r" + std::to_string(i)},
                    {"name", "Rule " + std::to_string(i)},
                    {"enabled", true},
                    {"priority", 0},
                    {"matchers", {{"bundle_ids", {"com.example.app" + std::to_string(i)}}}},
                    {"overrides", Json::object()}}
            .dump();
    };
    std::vector<std::future<std::vector<int>>> clients;
    for (int client = 0; client < 8; ++client) {
        // Client n handles the numbers from 5n to 5n + 4, so client 3 sends 15 to 19 and no
        // trigger or rule id is sent twice. The statuses are returned and compared on the test's
        // own thread.
        clients.push_back(std::async(std::launch::async, [this, client, save] {
            std::vector<int> statuses;
            for (int i = client * 5; i < client * 5 + 5; ++i) {
                const std::string trigger =
                    Json{{"trigger", "t" + std::to_string(i)}, {"expansion", "x"}}.dump();
                statuses.push_back(api.call("POST", "/v1/phrase-keys", trigger).status);
                statuses.push_back(api.call("POST", "/v1/write-rules", save(i)).status);
                // Even numbers switch on and odd ones off. Which toggle lands last depends on
                // timing, so the final value is not checked.
                statuses.push_back(api.call("POST", "/v1/phrase-keys/enabled",
                                            Json{{"enabled", i % 2 == 0}}.dump())
                                       .status);
            }
            return statuses;
        }));
    }
    for (auto& client : clients) {
        // Five rounds of three requests give 15 statuses. get() waits for its client, so the
        // totals below are read once all requests are done.
        EXPECT_EQ(client.get(), std::vector<int>(15, 200));
    }
    EXPECT_EQ(stored()["snippets"].size(), 40u);
    EXPECT_EQ(stored()["write_rules"].size(), 40u);
    // 40 creates, 40 rules and 40 toggles: each is announced on its own, also a toggle that
    // repeats the present value.
    EXPECT_EQ(announced(), 120u);
}

}  // namespace
}  // namespace wim_dax::http_api
