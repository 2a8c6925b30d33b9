// POST /v1/refine/preview over the dictation's own refinement, through a fake OpenAI-compatible
// service on 127.0.0.1: the text checks, the application treated as active and the ten keys.
#include "http_api/refine_preview_route.h"
#include "http_api/route_table.h"

#include <gtest/gtest.h>

#include "platform/text/trim.h"
#include "service_text_previews.h"
#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/tone_definitions.h"
#include "settings/field/write_rules.h"
#include "settings_file_routes.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;

// A dictation-like text of exactly `count` characters: "um" and then words of `letter`
// (a short clean utterance would not be refined at all).
std::string text_of(std::size_t count, const std::string& letter) {
    // One element for each character, so a letter of two bytes such as é still counts as one. The
    // count must be at least 1, because back() below needs an element.
    std::vector<std::string> chars = {"u", "m"};
    while (chars.size() < count) {
        // Puts a space at positions 2, 12, 22 and so on, counted from zero, which leaves words of
        // nine letters after the "um".
        chars.push_back(chars.size() % 10 == 2 ? " " : letter);
    }
    chars.resize(count);
    // A space at the end would be trimmed by the route and leave the text one character short.
    // With a count of 13, for instance, the last position is 12, which the loop made a space.
    if (chars.back() == " ") {
        chars.back() = letter;
    }
    std::string text;
    for (const auto& c : chars) {
        text += c;
    }
    return text;
}

// The "um" at the start keeps this short sentence from passing as already clean, so the provider
// is really asked.
constexpr const char* kSpoken = "um hello there my friend";

struct RefinePreviewRoute : test::SettingsFileRoutes {
    RefinePreviewRoute() {
        previews->refine_through(service);
        // The answer names the application when a rule gives it a tone: the mail rule for its
        // own id, the any-application rule for every other.
        settings->update_settings([](settings::AppSettings& s) {
            settings::WriteRule mail;
            mail.id = "mail";
            mail.name = "Mail";
            mail.enabled = true;
            mail.matchers.bundle_ids = {"com.example.mail"};
            mail.overrides.tone_id = "warm";
            // Copied from the mail rule, so it is enabled and carries the same tone; what differs
            // is the id, the name and the empty list of applications.
            settings::WriteRule anywhere = mail;
            anywhere.id = "any";
            anywhere.name = "Anywhere";
            anywhere.matchers.bundle_ids = {};
            settings::field::write_rules(s) = {mail, anywhere};
            // The id must equal the tone_id of both rules, or their override would name a tone
            // that is not defined.
            settings::field::tone_definitions(s) = {
                {.id = "warm", .label = "Warm", .instruction = "Sound warm."}};
            settings::field::app_aware_tone_enabled(s) = true;
        });
        service.on("POST", test::kChatPath, test::chat_reply("Refined."));
        api.serve_with(RouteState(api.loopback, settings, {}, {.previews = previews}));
        // Taken after the settings above are written, and the events are cleared after that, so
        // whatever a test finds changed or announced comes from its own preview requests.
        before = stored();
        api.events.clear();
    }
    test::Reply preview(const Json& body) {
        return api.call("POST", "/v1/refine/preview", body.dump());
    }

    wim_dax::test::FakeHttpServer service;
    // The base class is constructed first, so its settings already exist when this initialiser
    // uses them.
    std::shared_ptr<test::ServiceTextPreviews> previews =
        std::make_shared<test::ServiceTextPreviews>(settings);
    nlohmann::json before;
};

TEST_F(RefinePreviewRoute, TheTextIsTrimmedThenCountedInCharacters) {
    const std::string padding(100, ' ');
    // The é row is 40,000 characters but 75,998 bytes: 35,998 letters of two bytes, 4,000 spaces
    // and the "um". A limit counted in bytes would refuse it. The padded row is 40,200 characters
    // as sent and passes because the 200 spaces around the text are trimmed before the count.
    const struct {
        std::string text;
        int status;
        const char* error;
    } cases[] = {
        {" \t\r\n ", 400, "Text is required."},
        {text_of(40'000, "\xC3\xA9"), 200, nullptr},  // é: more than 40,000 bytes
        {padding + text_of(40'000, "a") + padding, 200, nullptr},
        {text_of(40'001, "a"), 413, "Text is too large for refine preview."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        const auto reply = preview({{"text", c.text}});
        EXPECT_EQ(reply.status, c.status);
        if (c.error) {
            EXPECT_EQ(reply.body, Json({{"error", c.error}}).dump());
        } else {
            // The reply carries the trimmed text, not the text as it was sent.
            EXPECT_EQ(Json::parse(reply.body)["raw_text"], std::string(text::trim(c.text)));
        }
    }
    // The token is judged before the text.
    EXPECT_EQ(test::send("POST", api.url("/v1/refine/preview"),
                         {{"Content-Type", "application/json"}}, R"({"text":"   "})")
                  .status,
              401);
    // A body without the field is refused by the decoder with 422, while a field holding blanks
    // gets as far as the route's own check and its 400.
    EXPECT_EQ(api.call("POST", "/v1/refine/preview", "{}").status, 422);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(announced(), 0u);
}

TEST_F(RefinePreviewRoute, TheNamedApplicationIsFoundAmongTheWriteRules) {
    // Blanks and null both mean that no application is named. An id matches a rule whatever its
    // case but comes back as the caller wrote it, apart from the blanks around it. For "org.other"
    // the rule for any application lends no name, so localized_name is empty.
    const struct {
        Json override_id;
        std::string context;
    } cases[] = {
        {"   ", "null"},
        {nullptr, "null"},
        {"COM.Example.Mail", R"({"bundle_id":"COM.Example.Mail","localized_name":"Mail"})"},
        {" org.other ", R"({"bundle_id":"org.other","localized_name":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.override_id.dump());
        const auto reply = preview({{"text", kSpoken}, {"app_bundle_id_override", c.override_id}});
        ASSERT_EQ(reply.status, 200) << reply.body;
        const auto result = Json::parse(reply.body);
        std::vector<std::string> keys;
        for (const auto& [key, value] : result.items()) {
            keys.push_back(key);
        }
        // The JSON type in use keeps keys in the order they arrived, so this checks the order as
        // well as the names.
        EXPECT_EQ(keys, (std::vector<std::string>{"raw_text", "normalized_text", "final_text",
                                                  "dictionary_hits", "context_impact", "edits",
                                                  "mode", "cleanup_level", "active_app_context",
                                                  "applied_tone_id"}));
        EXPECT_EQ(result["active_app_context"].dump(), c.context);
    }
}

TEST_F(RefinePreviewRoute, AProviderThatFailsGivesNoResult) {
    // Takes the place of the good answer set in the constructor. The provider's own status text
    // and body do not show in the reply, which has a fixed message.
    service.on("POST", test::kChatPath, {.status = 500, .body = "down"});
    const auto reply = preview({{"text", kSpoken}});
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, R"({"error":"Post-processing did not produce a result"})");
    EXPECT_EQ(stored(), before);
}

// The frame every content route stands on, through this route: what the decoder refuses, in
// which form, and that the token is judged only after a body that fits.
using ContentRouteFrame = RefinePreviewRoute;

// The alias gives these tests a suite name of their own on the same fixture. They send through
// test::send, because api.call would not leave the choice of headers to each row.
TEST_F(ContentRouteFrame, BodiesOfATokenHolderAreJudgedWithPlainTextRefusals) {
    const std::pair<std::string, std::string> json = {"Content-Type", "application/json"};
    const std::pair<std::string, std::string> vendor = {
        "Content-Type", "application/vnd.example+json; charset=utf-8"};
    const std::pair<std::string, std::string> token = {"x-wim-dax-api-token", api.token()};
    const std::pair<std::string, std::string> wrong = {"x-wim-dax-api-token", "wrong"};
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // A missing content type gives 415 to a token holder but 401 to a caller without a token, so
    // the token is judged first. Text after a complete JSON value is a syntax error and gives 400,
    // while valid JSON of the wrong shape gives 422. In the accepted array the items stand for the
    // text and the application override.
    const struct {
        Headers headers;
        std::string body;
        int status;
        std::string starts;  // of the body
        std::string contains;
    } cases[] = {
        {{token},
         R"({"text":"a"})",
         415,
         "Expected request with `Content-Type: application/json`",
         ""},
        {{}, R"({"text":"a"})", 401, R"({"error":"missing or invalid x-wim-dax-api-token"})", ""},
        {{vendor, token}, R"({"text":"um hello there my friend"})", 200, "{\"raw_text\"", ""},
        {{json, wrong}, "{}", 401, R"({"error":"missing or invalid x-wim-dax-api-token"})", ""},
        {{json, token},
         "{}",
         422,
         "Failed to deserialize the JSON body into the target type: ",
         "missing field `text` at line 1 column "},
        {{json, token}, R"({"text":"a","text":"b"})", 422, "", "duplicate field `text`"},
        {{json, token}, "[1,2]", 422, "", ""},
        {{json, token}, R"({"text":"a"} x)", 400, "Failed to parse the request body as JSON: ", ""},
        {{json, token}, R"(["um hello there my friend", null])", 200, "{\"raw_text\"", ""},
        {{json, token},
         R"({"text":"um hello there my friend","extra":[1]})",
         200,
         "{\"raw_text\"",
         ""},
        {{json, {"Authorization", "bearer " + api.token()}},
         R"({"text":"um hello there my friend"})",
         200,
         "{\"raw_text\"",
         ""},
        {{json, wrong},
         R"({"text":"hi"})",
         401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto reply = test::send("POST", api.url("/v1/refine/preview"), c.headers, c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_TRUE(reply.body.starts_with(c.starts)) << reply.body;
        // An empty string is found at position 0 of any reply, and starts_with accepts it too, so
        // a row leaves a field empty when it has nothing to check there.
        EXPECT_NE(reply.body.find(c.contains), std::string::npos) << reply.body;
        // Refusals by the decoder are plain text, unlike the 401, whose body is a JSON object.
        if (c.status == 400 || c.status == 415 || c.status == 422) {
            EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8");
        }
    }
}

TEST_F(ContentRouteFrame, ABodyOfExactlyTheLimitReachesTheRouteAndOneByteMoreDoesNot) {
    const std::size_t limit = kCommandBodyLimit;
    const std::string open = R"({"text":")";
    const std::string close = R"("})";
    // The opening takes 9 bytes and the closing 2, which leaves 1,048,565 letters under a limit of
    // 1,048,576.
    std::string body = open + std::string(limit - open.size() - close.size(), 'a') + close;
    ASSERT_EQ(body.size(), limit);
    const auto at_limit = api.call("POST", "/v1/refine/preview", body);
    // Both requests end in 413, so the message tells them apart: this body was decoded, and the
    // route found its text longer than 40,000 characters.
    EXPECT_EQ(at_limit.status, 413);
    EXPECT_EQ(at_limit.body, R"({"error":"Text is too large for refine preview."})");

    // The extra byte goes inside the string, so the body is still valid JSON and its size is the
    // one thing that changed.
    body.insert(open.size(), "a");
    const auto over = api.call("POST", "/v1/refine/preview", std::move(body));
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(
        over.body,
        R"({"error":"The request body is larger than the 1048576 bytes this route accepts."})");
    EXPECT_EQ(over.content_type, "application/json");
}

}  // namespace
}  // namespace wim_dax::http_api
