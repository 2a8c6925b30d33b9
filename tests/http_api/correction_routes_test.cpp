/*
 * Posts corrections to a real server whose store is a recorder, then compares the reply with the
 * call that the recorder wrote down. The fixture holds the same store object as the routes, so a
 * test can script a failure before a request and read the recorded calls after it. Successful
 * changes are answered with one fixed list, while refusals must leave the record empty.
 */
#include "http_api/correction_routes.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "api_test_server.h"
#include "recording_corrections.h"

namespace wim_dax::http_api {
namespace {

using test::RecordingCorrections;

// The answer to any successful change, even one to id 999, so it has to come from the store's list
// and not from the request.
constexpr std::string_view kList =
    R"({"status":"ok","corrections":[{"id":7,"original":"teh","corrected":"the"}]})";

struct CorrectionRoutes : ::testing::Test {
    // `store` is declared last but is already built here, since member initializers run before the
    // constructor body.
    CorrectionRoutes() { api.serve_with(RouteState(api.loopback, {}, store)); }

    // An empty content type leaves the header out altogether instead of sending it blank, and
    // `with_token` does the same for the token.
    test::Reply post(std::string_view route, std::string body, bool with_token = true,
                     std::string content_type = "application/json") {
        std::vector<std::pair<std::string, std::string>> headers;
        if (!content_type.empty()) {
            headers.emplace_back("Content-Type", content_type);
        }
        if (with_token) {
            headers.emplace_back("x-wim-dax-api-token", api.token());
        }
        // An empty route addresses the collection itself, without a trailing slash; that is the
        // route for creating a correction.
        const std::string path = route.empty() ? "" : "/" + std::string(route);
        return test::send("POST", api.url("/v1/dictionary/corrections" + path), headers,
                          std::move(body));
    }

    test::ApiTestServer api;
    std::shared_ptr<RecordingCorrections> store = std::make_shared<RecordingCorrections>();
};

TEST_F(CorrectionRoutes, EachChangeReachesTheStoreCleanedAndAnswersTheList) {
    // Texts and bundle ids are trimmed, and ids that are blank afterwards are dropped, so three
    // entries shrink to one. An empty list still reaches the store, recorded as `disabled 7 ` with
    // nothing after the space. In the raw strings `\t` and `\n` stay JSON escapes, which the JSON
    // parser turns into whitespace.
    const struct {
        const char* route;
        const char* body;
        const char* call;
    } cases[] = {
        {"disabled-apps", R"({"id":7,"bundle_ids":["  com.example.app  ","","   "]})",
         "disabled 7 [com.example.app]"},
        {"disabled-apps", R"({"id":7,"bundle_ids":[]})", "disabled 7 "},
        {"toggle", R"([7, false])", "toggle 7 off"},
        {"toggle", R"({"active":true,"id":-2,"note":"ignored"})", "toggle -2 on"},
        {"update", R"({"id":7,"original":"  teh ","corrected":"\tthe\n"})", "update 7 [teh] [the]"},
        {"update", R"({"corrected":"b","original":"a","id":999})", "update 999 [a] [b]"},
    };
    for (const auto& c : cases) {
        const auto reply = post(c.route, c.body);
        EXPECT_EQ(reply.status, 200) << c.body << reply.body;
        EXPECT_EQ(reply.body, kList) << c.body;
        EXPECT_EQ(reply.content_type, "application/json");
        // back() on an empty vector is undefined, so the test stops here if nothing was recorded.
        ASSERT_FALSE(store->calls().empty()) << c.body;
        EXPECT_EQ(store->calls().back(), c.call);
    }
}

TEST_F(CorrectionRoutes, RefusalsComeInTheirOrderAndChangeNothing) {
    // The rows with two faults fix the order. Without a token the answer is 401 even when the
    // content type is missing or the JSON is broken. After the token come the content type (415),
    // the syntax (400), the fit to the fields (422) and last the blank texts (400), where
    // `original` is named before `corrected`.
    const struct {
        const char* name;
        const char* route;
        const char* body;
        bool token;
        const char* content_type;
        int status;
        std::string text;  // the answer starts with it
    } cases[] = {
        {"no content type, no token", "toggle", "[7,true]", false, "", 401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        {"bad json, no token", "toggle", "{", false, "application/json", 401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        {"no content type", "toggle", "[7,true]", true, "", 415,
         "Expected request with `Content-Type: application/json`"},
        {"bad json", "toggle", "{", true, "application/json", 400,
         "Failed to parse the request body as JSON: "},
        {"trailing text", "toggle", "[7,true] 1", true, "application/json", 400,
         "Failed to parse the request body as JSON: "},
        {"misfit", "toggle", "[7]", true, "application/json", 422,
         "Failed to deserialize the JSON body into the target type: "},
        {"good body, no token", "toggle", "[7,true]", false, "application/json", 401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        {"active as a number", "toggle", R"({"id":7,"active":1})", true, "application/json", 422,
         "Failed to deserialize"},
        {"id twice", "update", R"({"id":7,"id":7,"original":"a","corrected":"b"})", true,
         "application/json", 422,
         "Failed to deserialize the JSON body into the target type: duplicate field `id`"},
        {"both texts blank", "update", R"({"id":7,"original":" ","corrected":""})", true,
         "application/json", 400, R"({"error":"original is required."})"},
        {"corrected blank", "update", R"({"id":7,"original":"a","corrected":"  "})", true,
         "application/json", 400, R"({"error":"corrected is required."})"},
        {"id out of range", "disabled-apps", R"({"id":9223372036854775808,"bundle_ids":[]})", true,
         "application/json", 422, "Failed to deserialize"},
    };
    for (const auto& c : cases) {
        const auto reply = post(c.route, c.body, c.token, c.content_type);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_TRUE(reply.body.starts_with(c.text)) << c.name << ": " << reply.body;
    }
    // One check covers all rows, because the store is new for this test and nothing in the table
    // may reach it.
    EXPECT_TRUE(store->calls().empty());
}

TEST_F(CorrectionRoutes, AStoreErrorIsAnsweredWithItsText) {
    // The request itself is good, so the 400 and its text come from the store's failure.
    store->failure = "database is locked";
    const auto reply = post("toggle", "[7,true]");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, R"({"error":"database is locked"})");
}

using CorrectionCreateRoute = CorrectionRoutes;

// The suite name is an alias of the fixture above, so these tests share its setup but are listed
// as a suite of their own.
TEST_F(CorrectionCreateRoute, AManualCorrectionIsStoredTrimmedAndAnsweredWithTheList) {
    // `exact_only` may be null, false or, as the first row shows, absent, all with the same
    // effect; true alone adds `exact` to the recorded call. In the array form it is the third
    // element. The unknown key `note` is ignored.
    const struct {
        const char* body;
        const char* call;
    } cases[] = {
        {R"({"original":"  teh ","corrected":"\tthe\n"})", "add [teh] [the]"},
        {R"({"original":"a","corrected":"b","exact_only":null})", "add [a] [b]"},
        {R"({"original":"a","corrected":"b","exact_only":false})", "add [a] [b]"},
        {R"({"original":"a","corrected":"b","exact_only":true,"note":1})", "add [a] [b] exact"},
        {R"(["x","y",true])", "add [x] [y] exact"},
    };
    for (const auto& c : cases) {
        const auto reply = post("", c.body);
        EXPECT_EQ(reply.status, 200) << c.body << reply.body;
        EXPECT_EQ(reply.body, kList) << c.body;
        ASSERT_FALSE(store->calls().empty()) << c.body;
        EXPECT_EQ(store->calls().back(), c.call);
    }
}

TEST_F(CorrectionCreateRoute, RefusalsNameTheFirstMissingTextAndStoreNothing) {
    // A blank text gives 400, but a missing key or a string where a boolean belongs gives 422,
    // since those already fail while the body is read.
    const struct {
        const char* body;
        int status;
        std::string text;
    } cases[] = {
        {R"({"original":"  ","corrected":""})", 400, R"({"error":"original is required."})"},
        {R"({"original":"a","corrected":" \t"})", 400, R"({"error":"corrected is required."})"},
        {R"({"original":"a"})", 422,
         "Failed to deserialize the JSON body into the target type: missing field `corrected`"},
        {R"({"original":"a","corrected":"b","exact_only":"yes"})", 422, "Failed to deserialize"},
    };
    for (const auto& c : cases) {
        const auto reply = post("", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_TRUE(reply.body.starts_with(c.text)) << c.body << ": " << reply.body;
    }
    // Has to come before the next post, which passes the route's own checks and goes on to the
    // store.
    EXPECT_TRUE(store->calls().empty());
    store->failure = "Original and corrected text must not be empty";
    const auto reply = post("", R"({"original":"a","corrected":"b"})");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, R"({"error":"Original and corrected text must not be empty"})");
}

// Reading the list gives the bare array, whereas a change wraps the same array in an object with a
// `status`.
TEST_F(CorrectionCreateRoute, TheListRouteAnswersTheBareArrayOrTheStoresError) {
    const auto url = api.url("/v1/dictionary/corrections");
    auto reply = test::send("GET", url, {{"x-wim-dax-api-token", api.token()}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"([{"id":7,"original":"teh","corrected":"the"}])");
    EXPECT_EQ(test::send("GET", url).status, 401);
    // Makes the listing fail while changes still go through. The same error is a 500 when the list
    // was asked for and a 400 when it follows a change.
    store->list_failure = "disk I/O error";
    reply = test::send("GET", url, {{"x-wim-dax-api-token", api.token()}});
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, R"({"error":"disk I/O error"})");
    // The change was made; only the list failed.
    reply = post("", R"({"original":"a","corrected":"b"})");
    EXPECT_EQ(reply.status, 400);
    // The call is on record despite the 400, so a client cannot conclude from that status that
    // nothing was stored.
    EXPECT_EQ(store->calls().back(), "add [a] [b]");
}

}  // namespace
}  // namespace wim_dax::http_api
