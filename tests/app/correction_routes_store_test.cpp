// The local API's correction routes over the application's own correction store: real requests
// on 127.0.0.1 change a temporary corrections.db, announce each change once and answer with the
// list read back from the file.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "commands/corrections/dictionary_import.h"

#include "app/correction_commands_setup.h"
#include "app/generated_context.h"
#include "core/secrets/loopback_token.h"
#include "correction_tracker/correction_store.h"
#include "http_api/http_api_server.h"
#include "platform/secrets/memory_secret_store.h"
#include "platform/sqlite/sqlite.h"
#include "support/event_recorder.h"
#include "support/free_ports.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using Json = nlohmann::json;

// Each test gets a fresh corrections.db in a temporary home, with two seeded rows, and a server on
// a free loopback port. A request goes from post() or get() through the server and the routes to
// the store that the app manages, and the tests read that same store object directly to compare.
// Every change should also reach the app's "corrections-updated" listener, which only counts, so
// tests compare the count before and after a request.
struct CorrectionRoutesStore : ::testing::Test {
    CorrectionRoutesStore() {
        // The tests address these two rows by the literal ids 1 and 2, and use 999 as an id that
        // no row has. Seeding runs before the listener is registered, so it cannot add to the
        // count.
        for (const auto& [original, corrected] :
             {std::pair{"teh", "the"}, std::pair{"recieve", "receive"}}) {
            EXPECT_TRUE(store->upsert_manual_correction(original, corrected, false, 42));
        }
        // The routes are built from the app alone, so the store has to be in the app before the
        // server takes its first request.
        app->manage(store);
        app->listen("corrections-updated", [this](const Json&) { ++announced; });
        // The server's state shares the token object that post() and get() read their header from,
        // so both sides agree on the secret without a fixed value in the test.
        slot.emplace(events, http_api::RouteState(token, {}, manage_correction_routes(app)));
        http_api::start_server(*slot, port);
    }
    // The server stops first, so no route is still working when the app gives up the store.
    // Clearing the state then drops the app's hold on it, and the members follow in reverse order
    // of declaration.
    ~CorrectionRoutesStore() override {
        http_api::stop_server(*slot);
        app->state().clear();
    }

    // The status and the parsed answer.
    std::pair<int, Json> post(const std::string& route, const std::string& body) {
        httplib::Client client("127.0.0.1", port);
        const auto reply = client.Post("/v1/dictionary/corrections/" + route,
                                       {{"x-wim-dax-api-token", *token->get_or_create()}}, body,
                                       "application/json");
        EXPECT_TRUE(reply) << route;
        // Without a connection there is no reply to read. No HTTP status is -1, so the caller's
        // status check fails too instead of a null reply being dereferenced.
        if (!reply) {
            return {-1, nullptr};
        }
        // Parsing with exceptions off turns a body that is not JSON into a discarded value, so a
        // plain-text answer still gives the caller its status.
        return {reply->status, Json::parse(reply->body, nullptr, false)};
    }

    std::pair<int, Json> get(const std::string& route) {
        httplib::Client client("127.0.0.1", port);
        const auto reply = client.Get("/v1/dictionary/corrections/" + route,
                                      {{"x-wim-dax-api-token", *token->get_or_create()}});
        EXPECT_TRUE(reply) << route;
        if (!reply) {
            return {-1, nullptr};
        }
        return {reply->status, Json::parse(reply->body, nullptr, false)};
    }

    // Looks the row up in the store's current list, not in the route's answer, so a test can tell
    // a stored change from one that was merely reported. An unknown id gives null, whose fields
    // also read as null and match no expected value.
    Json stored(std::int64_t id) {
        for (const auto& row : Json::parse(list_text())) {
            if (row["id"] == id) {
                return row;
            }
        }
        return nullptr;
    }
    // This is the compact form, without spaces after colons, which the tests rely on when they
    // compare with "[]" or search for "id":1. A list that cannot be read throws from value() and
    // fails the test.
    std::string list_text() {
        const auto listed = store->list_corrections();
        return correction_tracker::compact_corrections_text(listed.value()).value();
    }

    // Declared first because members are built in order and destroyed in reverse: the directory
    // has to exist before the store opens its file there, and to outlive it.
    test::TempHome home;
    std::shared_ptr<correction_tracker::CorrectionStore> store =
        correction_tracker::CorrectionStore::open(home.data_dir()).value();
    shell::AppHandle app = shell::App::create({.context = *generated_context()});
    secrets::MemorySecretStore secrets;
    std::shared_ptr<core::LoopbackToken> token = std::make_shared<core::LoopbackToken>(secrets);
    test::EventRecorder events;
    // Empty until the constructor body fills it, because the routes need the app with its store
    // already managed.
    std::optional<http_api::HttpApiServerSlot> slot;
    std::uint16_t port = test::free_loopback_ports(1).front();
    int announced = 0;
};

// The cases run in order against one database and build on each other: the first stores an app for
// row 1, the second clears that list again, and the last two change other fields of the same row.
TEST_F(CorrectionRoutesStore, EachChangeIsStoredAnnouncedOnceAndAnsweredWithTheFilesList) {
    // The inputs also cover normalising. Of " com.app.mail ", "" and "  ", only the trimmed
    // "com.app.mail" is kept. The toggle body is an array, so arguments are accepted by position
    // as well as by name, and the unknown "extra" field of the update is ignored.
    const struct {
        const char* route;
        std::string body;
        const char* key;
        Json value;
    } cases[] = {
        {"disabled-apps", R"({"id":1,"bundle_ids":[" com.app.mail ","","  "]})",
         "disabled_bundle_ids", Json::array({"com.app.mail"})},
        {"disabled-apps", R"({"id":1,"bundle_ids":[]})", "disabled_bundle_ids", Json::array()},
        {"toggle", R"([1, false])", "is_active", false},
        {"update", R"({"id":1,"original":"  thier ","corrected":" their  ","extra":true})",
         "original", "thier"},
    };
    for (const auto& c : cases) {
        // Read again for each case, so a change announced twice cannot make up for one that was
        // not announced at all.
        const int before = announced;
        const auto [status, answer] = post(c.route, c.body);
        EXPECT_EQ(status, 200) << c.body << ": " << answer.dump();
        EXPECT_EQ(answer["status"], "ok") << c.body;
        EXPECT_EQ(stored(1)[c.key], c.value) << c.body;
        EXPECT_EQ(answer["corrections"], Json::parse(list_text())) << c.body;
        EXPECT_EQ(announced, before + 1) << c.body;
    }
    // The loop compares one field per case, so the update's second field, trimmed from " their  ",
    // is checked here.
    EXPECT_EQ(stored(1)["corrected"], "their");
}

TEST_F(CorrectionRoutesStore, AMissingRowIsNoErrorAndTheListStaysAsItWas) {
    const std::string before = list_text();
    const auto [status, answer] = post("toggle", R"({"id":999,"active":false})");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(answer["status"], "ok");
    EXPECT_EQ(list_text(), before);
    EXPECT_EQ(answer["corrections"], Json::parse(before));
}

TEST_F(CorrectionRoutesStore, ADatabaseErrorIsAnsweredWithSqlitesText) {
    // A second connection drops the table behind the store's back while the store stays open, so
    // the failure arises in the route's own statement rather than when opening the file.
    auto db = sqlite::Connection::open(home.data_dir() / "corrections.db");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute_batch("DROP TABLE auto_corrections"));
    const int before = announced;
    const auto [status, answer] = post("toggle", R"({"id":1,"active":false})");
    EXPECT_EQ(status, 400);
    // The whole object is compared, so an error answer carries neither a status field nor a
    // corrections list.
    EXPECT_EQ(answer, Json({{"error", "no such table: auto_corrections"}}));
    EXPECT_EQ(announced, before) << "nothing changed, nothing announced";
}

using DictionaryRoutes = CorrectionRoutesStore;

TEST_F(DictionaryRoutes, AnExportImportedBackMergesIntoTheSameRowsAsApprovedImports) {
    // Row 1 is switched off so that the export holds an inactive row; without it, the check that
    // an import leaves every row active would prove nothing.
    ASSERT_TRUE(store->toggle_correction(1, false));
    const auto [exported_status, exported] = get("export");
    ASSERT_EQ(exported_status, 200);
    ASSERT_EQ(exported.size(), 1U);
    // The export is JSON text inside a JSON string, so it has to be parsed a second time, and its
    // line breaks and indentation survive the transport.
    const std::string text = exported["json"];
    EXPECT_NE(text.find("\n  {"), std::string::npos) << "indented by two spaces: " << text;
    EXPECT_EQ(Json::parse(text), Json::parse(list_text()));

    const int before = announced;
    const auto [status, answer] = post("import", Json{{"json", text}}.dump());
    ASSERT_EQ(status, 200) << answer.dump();
    // Both rows count as imported although they already exist: the import merges into them, so 2
    // imported and 0 skipped still leaves a list of 2.
    EXPECT_EQ(answer, Json({{"status", "ok"},
                            {"imported", 2},
                            {"skipped", 0},
                            {"corrections", Json::parse(list_text())}}));
    ASSERT_EQ(answer["corrections"].size(), 2U) << "no row added";
    for (const auto& row : answer["corrections"]) {
        EXPECT_EQ(row["is_active"], true) << row.dump();
        EXPECT_EQ(row["user_approved"], true) << row.dump();
        EXPECT_EQ(row["source_kind"], "imported") << row.dump();
    }
    EXPECT_EQ(announced, before + 1);

    // An empty export is valid input, not an error: it answers 200 with both counts at zero.
    const auto [empty_status, empty] = post("import", R"({"json":"[]"})");
    EXPECT_EQ(empty_status, 200);
    EXPECT_EQ(empty["imported"], 0);
    EXPECT_EQ(empty["skipped"], 0);
    EXPECT_EQ(announced, before + 1) << "an empty import announces nothing";
}

TEST_F(DictionaryRoutes, DeletingEveryRowLeavesAnEmptyExportAndAnUnknownIdIsNoError) {
    // Id 999 comes last, when the table is already empty, and is still answered with ok and the
    // current list.
    for (const std::int64_t id : {1, 2, 999}) {
        const auto [status, answer] = post("delete", Json{{"id", id}}.dump());
        EXPECT_EQ(status, 200) << id;
        EXPECT_EQ(answer["status"], "ok") << id;
        EXPECT_EQ(answer["corrections"], Json::parse(list_text())) << id;
    }
    EXPECT_EQ(list_text(), "[]");
    const auto [status, exported] = get("export");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(exported, Json({{"json", "[]"}}));
}

TEST_F(DictionaryRoutes, AFileIsImportedByPathAndEveryRefusalStoresNothing) {
    const auto write = [&](const std::string& name, const std::string& text) {
        const auto path = home.root() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    };
    // The file starts with one 15-byte correction line and is padded with '#' to exactly the
    // limit. The padding forms a single comment line, which counts neither as imported nor as
    // skipped, and one more '#' makes the smallest file that is too large.
    std::string limit = "thier => their\n";
    limit.resize(commands::corrections::kMaxDictionaryFileBytes, '#');
    const std::string at_limit = write("limit.txt", limit);
    const std::string over = write("over.txt", limit + "#");
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so
    // the route has to refuse it by file type before trying to read it.
    const auto fifo = home.root() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        Json body;
        int status;
        std::string error;  // the answer's error holds it
    } refusals[] = {
        {"both",
         {{"json", "[]"}, {"path", at_limit}},
         400,
         "Provide either json or path, not both."},
        {"neither", Json::object(), 400, "Provide json or path for dictionary import."},
        {"blank json only",
         {{"json", "  \n"}, {"path", nullptr}},
         400,
         "Provide json or path for dictionary import."},
        {"over the limit", {{"path", over}}, 400, "is larger than 10 MB."},
        {"folder", {{"path", home.root().string()}}, 400, "is not a regular file."},
        {"fifo", {{"path", fifo.string()}}, 400, "is not a regular file."},
        {"missing", {{"path", (home.root() / "gone.txt").string()}}, 400, "does not exist."},
        {"not an export", {{"json", R"({"a":1})"}}, 400, ""},
    };
    // Taken once before the whole table and compared once after it, so a single refusal that
    // stored something fails the test.
    const std::string before = list_text();
    for (const auto& c : refusals) {
        const auto [status, answer] = post("import", c.body.dump());
        EXPECT_EQ(status, c.status) << c.name;
        const std::string error = answer.value("error", "");
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    EXPECT_EQ(list_text(), before);

    // Blank json counts as absent, so the path is used; the "both" case above is refused because
    // its "[]" is not blank. The original "thier" matches neither seeded row, which gives 2 + 1 =
    // 3 rows.
    const auto [status, answer] = post("import", Json{{"json", "   "}, {"path", at_limit}}.dump());
    ASSERT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(answer["imported"], 1);
    EXPECT_EQ(answer["skipped"], 0);
    EXPECT_EQ(answer["corrections"].size(), 3U);
}

TEST_F(DictionaryRoutes, AnIdThatIsNotANumberIsRefusedByTheDecoder) {
    // Sent without post(), because this answer is plain text and its wording has to be read, which
    // the JSON parse there would lose.
    httplib::Client client("127.0.0.1", port);
    const auto reply = client.Post("/v1/dictionary/corrections/delete",
                                   {{"x-wim-dax-api-token", *token->get_or_create()}},
                                   R"({"id":"7"})", "application/json");
    ASSERT_TRUE(reply);
    // A body that does not fit the expected types gets 422, while the refusals made by the routes
    // themselves get 400.
    EXPECT_EQ(reply->status, 422);
    EXPECT_TRUE(
        reply->body.starts_with("Failed to deserialize the JSON body into the target type: "))
        << reply->body;
    EXPECT_NE(list_text().find(R"("id":1)"), std::string::npos) << "nothing deleted";
}

}  // namespace
}  // namespace wim_dax::app
