// Typed turns answered by an OpenAI-compatible provider on 127.0.0.1.
#include <fmt/core.h>

#include "convo/context_retrieval.h"
#include "convo_fixture.h"
#include "core/secrets/secrets.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "support/fake_http_server.h"

namespace wim_dax::convo::test {
namespace {

using wim_dax::test::FakeHttpServer;
using wim_dax::test::ScriptedResponse;

// Sends typed turns to an HTTP server run by the test and checks the request, the answer and the
// session that remains. The constructor points the "custom" provider at server_, a test scripts
// replies for this path, and turn runs the command. last_body and last_system_prompt then read the
// newest request back. Settings changes need no new controller, because it reads the settings
// through the fixture. The narrowing of large contexts is tested by calling its functions
// directly.
constexpr std::string_view kPath = "/v1/chat/completions";

// Builds a small chat completion with the text at choices[0].message.content. The nested braces
// matter: nlohmann reads a list of pairs that start with strings as an object and other lists as
// arrays.
ScriptedResponse answer(std::string_view content) {
    return {.body = nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
}

class ConvoTextTurn : public ConvoFixture {
public:
    // The base class has already built the controller, but server_ exists only from this class on,
    // so its address is put into the settings here.
    ConvoTextTurn() { use_provider("custom", server_.base_url() + "/v1"); }

    // Selects the provider, redirects its entry to base_url and gives it a model. If no entry has
    // this id, no address changes, but the id and the model are still set.
    void use_provider(const std::string& id, const std::string& base_url) {
        change_settings([&](settings::AppSettings& s) {
            settings::field::post_process_provider_id(s) = id;
            for (auto& provider : settings::field::post_process_providers(s)) {
                if (provider.id == id) {
                    provider.base_url = base_url;
                }
            }
            settings::field::post_process_models(s)[id] = "test-model";
        });
    }

    // The key goes into the same store that the controller reads. A failed assertion here leaves
    // this helper but not the calling test.
    void set_key(const std::string& provider, const std::string& key) {
        ASSERT_TRUE(core::set_post_process_api_key(*secrets_, provider, key).has_value());
    }

    json turn(const std::string& id, const std::string& text, json context = nullptr) {
        return call("convo_send_text_turn",
                    {{"sessionId", id}, {"text", text}, {"context", context}});
    }

    // Gives a null value when no request has reached the path. last_system_prompt would then throw
    // on converting null to a string, so it needs a turn that was actually sent.
    json last_body() {
        const auto requests = server_.requests("POST", kPath);
        return requests.empty() ? json() : json::parse(requests.back().body);
    }

    std::string last_system_prompt() { return last_body()["messages"][0]["content"]; }

    FakeHttpServer server_;
};

TEST_F(ConvoTextTurn, TheKeyHeaderFollowsTheProvider) {
    server_.on("POST", std::string(kPath), answer("fine"));
    struct Case {
        std::string provider;
        std::string key;
        std::vector<std::pair<std::string, std::string>> present;
        std::vector<std::string> absent;
    };
    // A key for "anthropic" travels in x-api-key together with a version header, and for "custom"
    // as a bearer token. With no key stored, the version header is left out as well.
    const Case cases[] = {
        {"custom", "sk-1", {{"authorization", "Bearer sk-1"}}, {"x-api-key", "anthropic-version"}},
        {"anthropic",
         "ak-2",
         {{"x-api-key", "ak-2"}, {"anthropic-version", "2023-06-01"}},
         {"authorization"}},
        {"anthropic", "", {}, {"x-api-key", "anthropic-version", "authorization"}},
    };
    for (const auto& c : cases) {
        use_provider(c.provider, server_.base_url() + "/v1");
        set_key(c.provider, c.key);
        // The case before stored "ak-2" for the same provider. Removing the account makes sure
        // that the turn finds no key at all.
        if (c.key.empty()) {
            ASSERT_TRUE(secrets_->remove(core::post_process_key_account(c.provider)).has_value());
        }
        const auto id = prepare("selection");
        ASSERT_EQ(turn(id, "hello")["assistant_text"], "fine") << c.provider;
        const auto request = server_.requests().back();
        for (const auto& [name, value] : c.present) {
            EXPECT_EQ(request.header(name), value) << c.provider << " " << name;
        }
        // A header that was not sent reads as an empty string, so this comparison is the test for
        // its absence.
        for (const auto& name : c.absent) {
            EXPECT_EQ(request.header(name), "") << c.provider << " " << name;
        }
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_EQ(request.header("user-agent"), "Wim Dax/1.0 (+https://wimdax.app)");
        EXPECT_EQ(request.header("referer"), "");
        EXPECT_EQ(request.header("x-title"), "");
    }
}

TEST_F(ConvoTextTurn, AKeyThatCannotBeAHeaderIsRefusedBeforeSending) {
    // A newline may not stand in an HTTP header value. The turn has to end before a request is
    // made, which the empty request list confirms.
    set_key("custom", "sk-1\n");
    const auto id = prepare("selection");
    EXPECT_EQ(error_of("convo_send_text_turn", {{"sessionId", id}, {"text", "hi"}}),
              "Invalid API key: failed to parse header value");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ConvoTextTurn, TheRequestCarriesTheWholeTranscriptToOneAddress) {
    // The extra slashes at the end must not reach the request address; the server answers and
    // records under the normal path.
    use_provider("custom", server_.base_url() + "/v1//");
    // The replies are used in order, one for each request: first the failure, then the two
    // answers.
    server_.on("POST", std::string(kPath),
               std::vector<ScriptedResponse>{
                   {.status = 503, .body = "busy"}, answer(" first "), answer("second")});
    const auto id = prepare("selection", {{"context", "the selected words"}});
    // The failed turn leaves "one" in the transcript without an answer. The last request therefore
    // holds two user messages in a row before the first assistant message.
    EXPECT_EQ(error_of("convo_send_text_turn", {{"sessionId", id}, {"text", "one"}}),
              "LLM API returned status 503 Service Unavailable: busy");
    // The spaces around the provider's " first " are trimmed, whereas the user's " three " is kept
    // and sent exactly as typed.
    EXPECT_EQ(turn(id, "two")["assistant_text"], "first");
    const auto response = turn(id, " three ");
    EXPECT_EQ(response["user_text"], " three ");
    EXPECT_EQ(response["audio_base64"], nullptr);
    const auto body = last_body();
    EXPECT_EQ(body["model"], "test-model");
    EXPECT_EQ(body["temperature"], 0.7);
    EXPECT_EQ(body["max_tokens"], 2048);
    EXPECT_FALSE(body.contains("stream"));
    std::vector<std::string> keys;
    const auto ordered = nlohmann::ordered_json::parse(server_.requests().back().body);
    for (const auto& [key, value] : ordered.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "messages", "temperature", "max_tokens"}));
    EXPECT_EQ(body["messages"], json::parse(R"([
        {"role": "system", "content": "You are helping the user understand or discuss the following selected text. Be concise and helpful, and stay grounded in the selected text.\n\n---\nSelected text:\nthe selected words"},
        {"role": "user", "content": "one"},
        {"role": "user", "content": "two"},
        {"role": "assistant", "content": "first"},
        {"role": "user", "content": " three "}])"));
    const auto transcript = call("convo_get_session", {{"sessionId", id}})["transcript"];
    // Three user messages and two answers make five entries, so index 4 is the answer "second".
    ASSERT_EQ(transcript.size(), 5u);
    EXPECT_EQ(transcript[4]["role"], "assistant");
    EXPECT_EQ(transcript[4]["has_audio"], false);
    // The bound is a moment in November 2023 in milliseconds. A timestamp in seconds would be
    // about a thousand times smaller and fail.
    EXPECT_GT(transcript[4]["timestamp_ms"].get<std::uint64_t>(), 1700000000000u);
}

TEST_F(ConvoTextTurn, TheCoachTurnsMarkersIntoSuggestionsAndOtherModesKeepThem) {
    // The marker stands here twice and gives two equal suggestions, since repeats are not merged.
    // Removing the markers leaves "Try this. Or": the gap in the middle closes to one space and
    // the end is trimmed.
    const std::string reply = "Try this. [[SETTING:shortcuts]] Or [[SETTING:shortcuts]]";
    server_.on("POST", std::string(kPath),
               std::vector<ScriptedResponse>{answer(reply), answer(reply),
                                             answer(" [[SETTING:general]]\n[[SETTING:nowhere]] ")});
    const auto coach = prepare("settings_coach");
    const auto coached = turn(coach, "how do I record?");
    EXPECT_EQ(coached["assistant_text"], "Try this. Or");
    const json open_shortcuts = {
        {"action_type", "open_setting"}, {"label", "Open shortcuts"}, {"payload", "shortcuts"}};
    EXPECT_EQ(coached["suggested_actions"], json::array({open_shortcuts, open_shortcuts}));
    // The expected catalog is built from the current settings with the same function and an indent
    // of two, so the prompt can be compared as a whole.
    const std::string catalog = to_json(settings_catalog_now()).dump(2);
    EXPECT_EQ(last_system_prompt(),
              "You are Wim Dax's settings coach. Help the user find and configure settings. When "
              "mentioning a specific setting, wrap the setting section ID in "
              "[[SETTING:section_id]] markers. Stay grounded in the catalog below and do not "
              "invent settings.\n\n---\nSettings catalog:\n" +
                  catalog);
    // Fixes the beginning of the catalog text, where the key field comes first in an entry; a
    // comparison with a catalog built the same way could not notice a change there.
    EXPECT_TRUE(catalog.starts_with("[\n  {\n    \"key\": \"push_to_talk\",\n"));

    // The same session, switched by hand to another mode, keeps markers and clears suggestions.
    (void)controller_->with_session(coach,
                                    [](ConvoSessionState& s) { s.mode = ConvoMode::FilesContext; });
    const auto plain = turn(coach, "again");
    EXPECT_EQ(plain["assistant_text"], reply);
    EXPECT_EQ(plain["suggested_actions"], json::array());
    EXPECT_EQ(call("convo_get_session", {{"sessionId", coach}})["suggested_actions"],
              json::array());

    // This reply consists of markers alone. Its text becomes empty, yet both suggestions remain,
    // and "nowhere" shows that a section id is passed on without a check against the catalog.
    const auto other = prepare("settings_coach");
    const auto only_markers = turn(other, "?");
    EXPECT_EQ(only_markers["assistant_text"], "");
    EXPECT_EQ(only_markers["suggested_actions"].size(), 2u);
    EXPECT_EQ(only_markers["suggested_actions"][1]["payload"], "nowhere");
    const auto transcript = call("convo_get_session", {{"sessionId", other}})["transcript"];
    // An answer whose text is empty is still recorded, so the transcript keeps its pairs of user
    // and assistant entries.
    ASSERT_EQ(transcript.size(), 2u);
    EXPECT_EQ(transcript[1]["text"], "");
}

TEST_F(ConvoTextTurn, ContextArgumentsReplaceTheDescriptionOnlyWhenNotBlank) {
    server_.on("POST", std::string(kPath), answer("ok"));
    const auto id = prepare("selection", {{"context", "first"}});
    // Three spaces count as blank and leave "first" in place. The later "  word  " is not blank,
    // so it replaces the description with its spaces intact.
    turn(id, "a", "   ");
    EXPECT_EQ(call("convo_get_session", {{"sessionId", id}})["context_description"], "first");
    turn(id, "b", "  word  ");
    EXPECT_EQ(call("convo_get_session", {{"sessionId", id}})["context_description"], "  word  ");
    EXPECT_TRUE(last_system_prompt().ends_with("Selected text:\n  word  "));
}

TEST_F(ConvoTextTurn, SelectionAndFilesPromptsCarryTheirItems) {
    server_.on("POST", std::string(kPath), answer("ok"));
    // Attached items take the place of this description: the prompt ends with their contents,
    // joined by a blank line and without labels. Files, in contrast, get a heading with the label
    // and a rule between items.
    const auto selection = prepare("selection", {{"context", "ignored"}});
    ASSERT_TRUE(controller_->add_context_item(selection, "one", "text", "alpha").has_value());
    ASSERT_TRUE(controller_->add_context_item(selection, "two", "text", "beta").has_value());
    turn(selection, "what?");
    EXPECT_TRUE(last_system_prompt().ends_with("Selected text:\nalpha\n\nbeta"));

    const auto files = prepare("files_context");
    turn(files, "nothing attached");
    // Without items the context part is empty but its heading stays, and the turn is still sent.
    EXPECT_EQ(last_system_prompt(),
              "You are helping the user discuss files and text they've provided. Answer "
              "questions based on the provided context.\n\n---\nContext:\n");
    ASSERT_TRUE(controller_->add_context_item(files, "a.txt", "file", "alpha").has_value());
    ASSERT_TRUE(controller_->add_context_item(files, "b.txt", "file", "beta").has_value());
    turn(files, "what?");
    EXPECT_TRUE(
        last_system_prompt().ends_with("Context:\n### a.txt\nalpha\n\n---\n\n### b.txt\nbeta"));
}

TEST_F(ConvoTextTurn, LargeFilesContextIsNarrowedToMatchingPassages) {
    const auto item = [](std::string label, std::string content) {
        ConvoContextItem it{.label = std::move(label), .content = std::move(content)};
        it.char_count = it.content.size();
        return it;
    };
    // Exactly 8000 bytes go whole; one more byte narrows.
    const std::vector<ConvoContextItem> whole = {item("a", std::string(4000, 'x')),
                                                 item("b", std::string(4000, 'y'))};
    // The question matches nothing, yet both items come back, because there is no selection at
    // this size. The limit counts the contents alone: with the "### " heading lines the pieces are
    // longer than 8000 bytes.
    EXPECT_EQ(files_context_pieces(whole, "zzz").size(), 2u);
    EXPECT_EQ(files_context_pieces(whole, "zzz")[0], "### a\n" + std::string(4000, 'x'));

    std::string paragraph;
    for (int i = 0; i < 2500; ++i) {
        // The 2500 characters of two bytes make one paragraph of 5000 bytes, which is cut into
        // 2000, 2000 and 1000. These cuts fall between characters, so no é is split.
        paragraph += "é";
    }
    const auto cut = split_passages(paragraph);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0].size(), 2000u);
    EXPECT_EQ(cut[2].size(), 1000u);

    const std::string filler(900, 'q');
    // The contents add up to 1837 + 917 + 3000 + 3000 = 8754 bytes, which is above the limit and
    // makes the selection run. Blank lines divide the first item into paragraphs, and its short
    // last one shares a passage with the one before.
    const std::vector<ConvoContextItem> items = {
        item("first", "apples here " + filler + "\n\nnothing " + filler + "\n\n  pears too  "),
        item("second", "pears and apples " + filler),
        item("third", std::string(3000, 'w')),
        item("fourth", std::string(3000, 'v')),
    };
    // The words that count are "apples" and "pears"; "ok" is too short. The second item has both
    // and comes first, the two passages of the first item have one each and keep their order, and
    // items without a match are left out.
    const auto chosen = files_context_pieces(items, "Apples, PEARS? ok");
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0], "### second\npears and apples " + filler);
    EXPECT_EQ(chosen[1], "### first\napples here " + filler);
    EXPECT_EQ(chosen[2], "### first\nnothing " + filler + "\n\n  pears too");

    // Words of two letters give no keywords, so whole items are taken in their order while they
    // fit. Three make 1837 + 917 + 3000 = 5754 bytes, and the fourth would bring the total to
    // 8754.
    const auto unmatched = files_context_pieces(items, "is it ok");
    ASSERT_EQ(unmatched.size(), 3u);
    EXPECT_EQ(unmatched[2], "### third\n" + std::string(3000, 'w'));
    // Words are lowercased beyond ASCII, so Ü becomes ü. "AB" is dropped for its length, while
    // "ab1" with three characters is kept.
    EXPECT_EQ(keyword_set("Ünïcode naïve AB ab1 x日本語"),
              (std::set<std::string>{"ünïcode", "naïve", "ab1", "x日本語"}));
}

TEST_F(ConvoTextTurn, EveryFailureAnswersItsOwnText) {
    struct Case {
        std::string name;
        ScriptedResponse response;
        // Takes the fixture as an argument, so an entry in the table can change the settings or
        // the secret store of the running test.
        std::function<void(ConvoTextTurn&)> arrange;
        std::string error;
    };
    const auto no_arrangement = [](ConvoTextTurn&) {};
    const Case cases[] = {
        {"500",
         {.status = 500, .content_type = "text/plain", .body = "overloaded"},
         no_arrangement,
         "LLM API returned status 500 Internal Server Error: overloaded"},
        {"empty choices",
         {.body = R"({"choices":[]})"},
         no_arrangement,
         "No content in LLM response"},
        {"null content",
         {.body = R"({"choices":[{"message":{"content":null}}]})"},
         no_arrangement,
         "No content in LLM response"},
        {"not json",
         {.body = "<html>"},
         no_arrangement,
         "Failed to parse LLM response: [json.exception.parse_error.101] parse error at line 1, "
         "column 1: syntax error while parsing value - invalid literal; last read: '<'"},
        {"no provider", answer("x"),
         [](ConvoTextTurn& t) {
             t.change_settings([](settings::AppSettings& s) {
                 // No entry in the provider list has this id, so the lookup of the active provider
                 // finds nothing.
                 settings::field::post_process_provider_id(s) = "gone";
             });
         },
         "No post-process provider configured. Please set up an LLM provider in Settings > "
         "Models & AI."},
        {"no model", answer("x"),
         [](ConvoTextTurn& t) {
             t.change_settings([](settings::AppSettings& s) {
                 settings::field::post_process_models(s)["custom"] = "";
             });
         },
         "No model configured for the active provider. Please select a model in Settings > "
         "Models & AI."},
        {"secret store", answer("x"),
         [](ConvoTextTurn& t) { t.secrets_->fail_with("the keyring is locked"); },
         "Failed to load secure API key for provider 'custom': the keyring is locked"},
        {"privacy", answer("x"),
         [](ConvoTextTurn& t) {
             t.change_settings(
                 [](settings::AppSettings& s) { settings::field::local_privacy_mode(s) = true; });
             // This address belongs to a range reserved for documentation and is not a loopback
             // one. Local privacy mode has to refuse it before a connection is attempted.
             t.use_provider("custom", "http://192.0.2.1:9/v1");
         },
         "Local privacy mode is enabled. Select a local post-processing provider."},
    };
    for (const auto& c : cases) {
        // The cases share one fixture, so settings changed by the case before and a failure set on
        // the secret store are undone first. The arrangement has to come after this, or it would
        // be lost.
        reset_settings();
        use_provider("custom", server_.base_url() + "/v1");
        secrets_->fail_with(std::nullopt);
        server_.on("POST", std::string(kPath), c.response);
        c.arrange(*this);
        // Earlier cases have already reached the same server, so the check below compares against
        // this count and not against zero.
        const auto sent = server_.requests().size();
        const auto id = prepare("selection");
        EXPECT_EQ(error_of("convo_send_text_turn", {{"sessionId", id}, {"text", "hi"}}), c.error)
            << c.name;
        // The user's item stays after the lookup; nothing else is recorded.
        const auto session = call("convo_get_session", {{"sessionId", id}});
        // The one entry is the user's message: a failed turn records no assistant entry.
        EXPECT_EQ(session["transcript"].size(), 1u) << c.name;
        // Cases scripted with the good answer "x" are the ones that must fail before sending, so
        // for them the number of requests may not grow. The others need their request to get the
        // faulty reply.
        if (c.response.body == answer("x").body) {
            EXPECT_EQ(server_.requests().size(), sent) << c.name;
        }
    }
}

TEST_F(ConvoTextTurn, LocalPrivacyModeStillAnswersFromALoopbackProvider) {
    change_settings(
        [](settings::AppSettings& s) { settings::field::local_privacy_mode(s) = true; });
    server_.on("POST", std::string(kPath), answer("local answer"));
    EXPECT_EQ(turn(prepare("selection"), "hi")["assistant_text"], "local answer");
}

TEST_F(ConvoTextTurn, AProviderThatHoldsItsAnswerEndsTheTurnAtTheLimit) {
    // The new controller still finds the provider set by the constructor, because the settings are
    // kept. The server accepts the connection and then holds its answer, so the stall limit of 1.5
    // seconds ends the turn and not the connect limit of 10.
    make_controller({.connect_timeout = std::chrono::seconds(10),
                     .stall_timeout = std::chrono::milliseconds(1500)});
    server_.on("POST", std::string(kPath), ScriptedResponse{.stall = true});
    const auto error =
        error_of("convo_send_text_turn", {{"sessionId", prepare("selection")}, {"text", "hi"}});
    EXPECT_TRUE(error.starts_with("LLM request failed: ")) << error;
    // Lets the held response go before the fixture destroys the server.
    server_.release_stalls();
}

}  // namespace
}  // namespace wim_dax::convo::test
