/*
 * Checks the history and dictation statistics routes against a real history database. Tests insert
 * rows through the inherited history fixture, then ask the routes over HTTP and compare pages, the
 * latest entry, the statistics and the refusals. The inherited fixture owns the manager while the
 * routes get a pointer that does not, so a test that replaces the manager must call serve() again
 * before its next request. Texts used in rows are kept in the fixture, because the rows are given
 * views of them.
 */
#include "http_api/history_routes.h"

#include <gtest/gtest.h>

#include <ctime>
#include <deque>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "history/history_fixture.h"
#include "history/history_record_fields.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;

struct HistoryRoutes : history::test_support::HistoryTest {
    HistoryRoutes() { serve(); }

    void serve() {
        // The fixture owns the manager; the routes only borrow it.
        shared = std::shared_ptr<history::HistoryManager>(&manager(), [](auto*) {});
        // Replaces what the routes were given before; the test for a newer file depends on this.
        api.serve_with(RouteState(api.loopback, {}, {}, {.history = shared}));
    }

    // `count` entries, the newest with the greatest timestamp and text "entry {i}".
    void add_entries(int count) {
        // Timestamps start at the same second on each call, so a second call overlaps the first.
        // After calls with 120 and 130 there are 250 rows, with texts such as "entry 5" present
        // twice, and the test then relies on counts.
        for (int i = 0; i < count; ++i) {
            insert_row({{"timestamp", std::int64_t{1'700'000'000} + i},
                        {"transcription_text",
                         std::string_view(texts.emplace_back("entry " + std::to_string(i)))}});
        }
    }

    // Parses the reply if the status is 200. Otherwise the expectation has failed and a null value
    // comes back, so an error text that is not JSON does not throw here.
    Json page(const std::string& method, std::optional<std::string> body = std::nullopt,
              std::string_view path = "/v1/history") {
        const auto reply = api.call(method, path, std::move(body));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.status == 200 ? Json::parse(reply.body) : Json();
    }

    // A deque leaves its elements in place when more are added at the end, so views of earlier
    // strings stay valid. A growing vector would move them.
    std::deque<std::string> texts;
    std::shared_ptr<history::HistoryManager> shared;
    test::ApiTestServer api;
};

// The tests that loop over these send "{}" with the POST entry and no body with the others.
const std::pair<std::string, std::string> kHistoryRoutes[] = {{"GET", "/v1/history"},
                                                              {"POST", "/v1/history"},
                                                              {"GET", "/v1/history/latest"},
                                                              {"GET", "/v1/stats/dictation"}};

// Keeps the page's order, newest entry first.
std::vector<std::string> texts_of(const Json& page) {
    std::vector<std::string> texts;
    for (const auto& entry : page["entries"]) {
        texts.push_back(entry["transcription_text"]);
    }
    return texts;
}

TEST_F(HistoryRoutes, PagesAreBoundAndCountedAcrossTheWholeHistory) {
    add_entries(120);
    // With the newest entry first, offset 0 is "entry 119" and offset 100 is "entry 19". Just 20
    // entries remain from there, so the page is shorter than its limit and nothing follows it.
    auto reply = page("POST", R"({"offset":100,"limit":50})");
    EXPECT_EQ(reply["entries"].size(), 20u);
    EXPECT_EQ(reply["entries"][0]["transcription_text"], "entry 19");
    EXPECT_EQ(reply["total"], 120);
    EXPECT_EQ(reply["has_more"], false);

    // Without a body the page starts at offset 0 and holds 50 entries.
    const auto first = page("GET");
    EXPECT_EQ(first["entries"].size(), 50u);
    EXPECT_EQ(first["entries"][0]["transcription_text"], "entry 119");
    EXPECT_EQ(first["has_more"], true);
    EXPECT_EQ(first.begin().key(), "entries");
    EXPECT_EQ(first["entries"][0].size(), bindings::field_infos<history::HistoryEntry>().size())
        << "every field of an entry";
    // Absent members, nulls and an unknown member such as `page` must all give the default page.
    for (const char* same : {"{}", R"({"offset":null,"limit":null,"page":3})"}) {
        EXPECT_EQ(page("POST", same), first) << same;
    }
    // A query string is not read.
    EXPECT_EQ(page("GET", std::nullopt, "/v1/history?offset=10&limit=5"), first);

    // A limit of 0 is raised to 1, so the newest entry still comes back.
    EXPECT_EQ(texts_of(page("POST", R"({"limit":0})")), std::vector<std::string>{"entry 119"});
    add_entries(130);
    // The upper bound is 200: a limit of 1000 is lowered to it, not refused, though 250 entries
    // exist.
    EXPECT_EQ(page("POST", R"({"limit":1000})")["entries"].size(), 200u);
    // An offset past the end is no error: the page is empty, and the total still counts the whole
    // history.
    const auto past = page("POST", R"({"offset":400})");
    EXPECT_EQ(past["entries"], Json::array());
    EXPECT_EQ(past["total"], 250);
    EXPECT_EQ(past["has_more"], false);
}

TEST_F(HistoryRoutes, TheBodyReaderRefusesWhatIsNotAPageQuery) {
    // Negative, quoted and fractional numbers and a repeated member are valid JSON of the wrong
    // shape, hence 422. The empty text and the trailing "x" below are not JSON at all and give
    // 400.
    for (const char* body :
         {R"({"limit":-1})", R"({"limit":"5"})", R"({"offset":1.5})", R"({"limit":1,"limit":2})"}) {
        const auto reply = api.call("POST", "/v1/history", body);
        EXPECT_EQ(reply.status, 422) << body;
        EXPECT_TRUE(
            reply.body.starts_with("Failed to deserialize the JSON body into the target type: "))
            << reply.body;
    }
    EXPECT_EQ(api.call("POST", "/v1/history", "").status, 400);
    EXPECT_EQ(api.call("POST", "/v1/history", "{} x").status, 400);
}

TEST_F(HistoryRoutes, LatestIsTheNewestEntryOrNull) {
    auto reply = api.call("GET", "/v1/history/latest");
    EXPECT_EQ(reply.status, 200);
    // An empty history answers 200 with the JSON value null, not 404.
    EXPECT_EQ(reply.body, "null");
    add_entries(3);
    reply = api.call("GET", "/v1/history/latest");
    EXPECT_EQ(Json::parse(reply.body)["transcription_text"], "entry 2");
}

TEST_F(HistoryRoutes, StatisticsCountWordsStreaksAndApplications) {
    // Fixes the time zone, so that days begin at multiples of 86,400 seconds and do not depend on
    // the machine.
    home_.set_env("TZ", "UTC0");
    auto reply = api.call("GET", "/v1/stats/dictation");
    EXPECT_EQ(reply.body,
              R"({"total_words":0,"today_words":0,"streak_days":0,"unique_app_count":0,)"
              R"("total_sessions":0,"top_app_name":null,"top_app_bundle_id":null})");

    const std::int64_t now = std::time(nullptr);
    const std::int64_t day = 86'400;
    // Adds one session for an application. The raw text has four words and the processed one
    // three, split by two blanks and a tab, so the totals show that the processed text is counted
    // and runs of white space separate words once.
    const auto add = [&](std::int64_t timestamp, const char* bundle) {
        history::ScreenContextHistoryMetadata metadata;
        metadata.active_app_bundle_id = bundle;
        metadata.active_app_name = "Editor";
        const std::string& text = texts.emplace_back(screen_context_metadata_text(metadata));
        insert_row({{"timestamp", timestamp},
                    {"transcription_text", "one two three four"},
                    {"post_processed_text", "three  words\there"},
                    {"screen_context_metadata", std::string_view(text)}});
    };
    // Two sessions of three words give 6 in total. Neither is from today, so today's words and the
    // streak are both 0. The ids differ in one capital letter and count as one application.
    add(now - day, "com.example.Editor");
    add(now - 2 * day, "com.example.editor");
    reply = api.call("GET", "/v1/stats/dictation");
    EXPECT_EQ(reply.body,
              R"({"total_words":6,"today_words":0,"streak_days":0,"unique_app_count":1,)"
              R"("total_sessions":2,"top_app_name":"Editor","top_app_bundle_id":)"
              R"("com.example.Editor"})");
    // Clears the rows but keeps the database and the server, so the next figures come from the new
    // rows alone.
    execute("DELETE FROM transcription_history");
    add(now, "com.example.EDITOR");
    add(now - day, "com.example.editor");
    // Today and yesterday make a streak of 2; the day before that has no entry, so this third row
    // does not extend it.
    add(now - 3 * day, "com.example.editor");
    const auto stats = Json::parse(api.call("GET", "/v1/stats/dictation").body);
    EXPECT_EQ(stats["streak_days"], 2);
    EXPECT_EQ(stats["today_words"], 3);
    // The id comes back in the spelling of the newest row, although two of the three rows use
    // lower case.
    EXPECT_EQ(stats["top_app_bundle_id"], "com.example.EDITOR");
}

// A file of a newer version is left to that version: each route says so as the History page
// does, as a conflict rather than a fault of the server.
TEST_F(HistoryRoutes, ANewerHistoryFileIsAConflictWithThePagesSentence) {
    // The order matters: the manager is let go before the file's version is raised, and serve()
    // then asks the fixture for a manager again, which meets the newer file. `shared` does not own
    // the old one, so no request may come in between.
    manager_.reset();
    execute("PRAGMA user_version = 999");
    serve();
    for (const auto& [method, path] : kHistoryRoutes) {
        SCOPED_TRACE(method + " " + path);
        const auto body = method == "POST" ? std::optional<std::string>("{}") : std::nullopt;
        const auto reply = api.call(method, path, body);
        EXPECT_EQ(reply.status, 409);
        EXPECT_EQ(reply.body, nlohmann::json({{"error", history::kNewerHistoryError}}).dump());
    }
}

TEST_F(HistoryRoutes, WithoutTheManagerEveryRouteAnswers503AfterTheToken) {
    // No managers are passed at all, so the history member is empty from the start.
    api.serve_with(RouteState(api.loopback, {}));
    for (const auto& [method, path] : kHistoryRoutes) {
        SCOPED_TRACE(method + " " + path);
        const auto body = method == "POST" ? std::optional<std::string>("{}") : std::nullopt;
        const auto reply = api.call(method, path, body);
        EXPECT_EQ(reply.status, 503);
        EXPECT_EQ(reply.body, R"({"error":"HistoryManager not ready."})");
        // The second request has no token but is otherwise well formed, with its content type when
        // it has a body. The answer must be 401 rather than 503, which shows that the token is
        // judged before the manager is looked for.
        std::vector<std::pair<std::string, std::string>> headers;
        if (body) {
            headers.emplace_back("Content-Type", "application/json");
        }
        EXPECT_EQ(test::send(method, api.url(path), headers, body.value_or("")).status, 401);
    }
}

}  // namespace
}  // namespace wim_dax::http_api
