/*
 * Drives the window routes through a test server whose app control is a recording fake, so each
 * request can be judged twice: by its reply and by the calls the fake took down. A test steers the
 * fake by setting its window list or its broadcast error, then sends a request and compares
 * replies as exact text. The recorded calls pile up for the length of a test, so a check must
 * either compare the whole list or note its length beforehand. Requests go through the fixture's
 * own call helper, except where a test needs one without the token or with nothing but the token.
 */
#include "http_api/window_routes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "route_fakes.h"

namespace wim_dax::http_api {
namespace {

// The constructor's body runs after both members are initialised, so `app` exists by the time the
// route state takes its share, though it is declared last. The fixture keeps its own pointer to
// read calls and change the fake while the server runs.
struct WindowRoutes : ::testing::Test {
    WindowRoutes() { api.serve_with(RouteState(api.loopback, {}, {}, {.app = app})); }

    test::ApiTestServer api;
    std::shared_ptr<test::RecordingAppControl> app = std::make_shared<test::RecordingAppControl>();
};

TEST_F(WindowRoutes, TheNavigationSchemaListsTheViewsInOrderAndTheThreeAliases) {
    const auto reply = api.call("GET", "/v1/app/navigation-schema");
    ASSERT_EQ(reply.status, 200);
    // The ordered type keeps keys as they came. The plain one sorts them, and "aliases" would then
    // be first whatever the server sent.
    const auto schema = nlohmann::ordered_json::parse(reply.body);
    EXPECT_EQ(schema.begin().key(), "views");
    EXPECT_EQ(
        schema["views"].dump(),
        R"([{"view":"dictate","sections":["history","corrections","file-transcription",)"
        R"("meetings","reader","enhance-audio"]},)"
        R"({"view":"refine","sections":["write-profiles","phrase-keys","translation"]},)"
        R"({"view":"listen","sections":["story-studio","voice-design","voice-cloning",)"
        R"("voice-changer","story-audio-history"]},)"
        R"({"view":"settings","sections":["general","shortcuts","recording-devices",)"
        R"("output-paste","corrections-settings","ai-setup","model-testing","screen-context",)"
        R"("privacy","legal-model-terms","automation-agents","diagnostics","about"]}])");
    // Parsed again as plain JSON, so the order of the aliases does not matter here, unlike that of
    // the views above.
    EXPECT_EQ(nlohmann::json::parse(schema["aliases"].dump()),
              nlohmann::json({{"story_studio", "listen/story-studio"},
                              {"story-studio", "listen/story-studio"},
                              {"create-voices", "listen/voice-design"}}));
}

// An alias given as the view brings its own section, unless the request names one: "story-studio"
// with "voice-cloning" opens listen/voice-cloning. An alias given as the section is resolved under
// listen but stays as written under refine. Both fields are trimmed, a blank section becomes null,
// and an unknown section is passed on, not refused.
TEST_F(WindowRoutes, NavigateResolvesTheViewAndSectionAndTellsThePage) {
    const struct {
        const char* body;
        const char* reply;
        const char* event;
    } cases[] = {
        {R"({"view":" settings ","section":"about"})",
         R"({"section":"about","status":"ok","view":"settings"})",
         R"({"view":"settings","section":"about"})"},
        {R"({"view":"story_studio"})",
         R"({"section":"story-studio","status":"ok","view":"listen"})",
         R"({"view":"listen","section":"story-studio"})"},
        {R"({"view":"story-studio","section":"voice-cloning"})",
         R"({"section":"voice-cloning","status":"ok","view":"listen"})",
         R"({"view":"listen","section":"voice-cloning"})"},
        {R"({"view":"listen","section":" create-voices "})",
         R"({"section":"voice-design","status":"ok","view":"listen"})",
         R"({"view":"listen","section":"voice-design"})"},
        {R"({"view":"refine","section":"create-voices"})",
         R"({"section":"create-voices","status":"ok","view":"refine"})",
         R"({"view":"refine","section":"create-voices"})"},
        {R"({"view":"dictate","section":"  "})",
         R"({"section":null,"status":"ok","view":"dictate"})",
         R"({"view":"dictate","section":null})"},
        {R"({"view":"settings","section":"no-such-section"})",
         R"({"section":"no-such-section","status":"ok","view":"settings"})",
         R"({"view":"settings","section":"no-such-section"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The fake's list grows from case to case, so the length before the request marks where
        // this case's own calls begin.
        const auto before = app->calls().size();
        const auto reply = api.call("POST", "/v1/app/navigate", c.body);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, c.reply);
        const auto all = app->calls();
        const std::vector<std::string> calls(all.begin() + static_cast<std::ptrdiff_t>(before),
                                             all.end());
        // The order counts: the main window is shown before the page is told where to go. Exactly
        // two calls also rules out a second broadcast.
        EXPECT_EQ(calls,
                  (std::vector<std::string>{"show main", std::string("emit navigate ") + c.event}));
    }
}

TEST_F(WindowRoutes, NavigateRefusesAnUnknownViewAndReportsAFailedBroadcast) {
    // View names are matched with their case, so "Settings" is unknown although "settings" is a
    // view.
    auto reply = api.call("POST", "/v1/app/navigate", R"({"view":"Settings"})");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body,
              R"({"error":"Unknown view 'Settings'. Use dictate, refine, listen, settings, or )"
              R"(story_studio."})");
    // Nothing was called before this in the test, so an empty list means the refusal came before
    // the window was shown.
    EXPECT_TRUE(app->calls().empty());
    EXPECT_EQ(api.call("POST", "/v1/app/navigate", R"({"section":"about"})").status, 422);

    app->broadcast_error = "the window is gone";
    reply = api.call("POST", "/v1/app/navigate", R"({"view":"dictate"})");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, R"({"error":"Failed to emit navigation event: the window is gone"})");
}

// A missing, blank or null section opens the main window; any other name is trimmed and opened as
// a detail. "model-hub" is not among the sections of the navigation schema and is still passed on.
TEST_F(WindowRoutes, ShowOpensTheMainWindowOrTheNamedSection) {
    for (const char* body : {"{}", R"({"section":" "})", R"({"section":null})",
                             R"({"section":"model-hub"})", R"({"section":" history "})"}) {
        const auto reply = api.call("POST", "/v1/app/show", body);
        EXPECT_EQ(reply.status, 200) << body;
        EXPECT_EQ(reply.body, R"({"status":"ok"})");
    }
    EXPECT_EQ(app->calls(),
              (std::vector<std::string>{"show main", "show main", "show main",
                                        "show detail model-hub", "show detail history"}));
    // Sent with the token but without a body. The 415 comes before the window is touched, so the
    // count stays at the five calls from the loop.
    const auto reply =
        test::send("POST", api.url("/v1/app/show"), {{"x-wim-dax-api-token", api.token()}});
    EXPECT_EQ(reply.status, 415);
    EXPECT_EQ(app->calls().size(), 5u);
}

TEST_F(WindowRoutes, TheWindowListIsSortedByLabelWithNullsForUnknownStates) {
    // Given out of order on purpose: "mai" sorts before "main" because it is a prefix of it. A
    // state left unset must come out as null, which is not the same answer as false.
    app->windows = {
        {.label = "recording_overlay", .title = "Recording", .visible = false},
        {.label = "main", .title = "Wim Dax", .visible = true, .focused = true, .minimized = false},
        {.label = "mai"}};
    const auto reply = api.call("GET", "/v1/app/windows");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body,
              R"({"windows":[{"label":"mai","title":null,"visible":null,"focused":null,)"
              R"("minimized":null},{"label":"main","title":"Wim Dax","visible":true,)"
              R"("focused":true,"minimized":false},{"label":"recording_overlay",)"
              R"("title":"Recording","visible":false,"focused":null,"minimized":null}]})");
    EXPECT_EQ(test::send("GET", api.url("/v1/app/windows")).status, 401);
}

}  // namespace
}  // namespace wim_dax::http_api
