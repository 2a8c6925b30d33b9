// The local API's correction routes over the application's own correction store: real requests
// on 127.0.0.1 change a temporary corrections.db, announce each change once and answer with the
// list read back from the file.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "app/correction_commands_setup.h"
#include "app/generated_context.h"
#include "app/secrets/loopback_token.h"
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

struct CorrectionRoutesStore : ::testing::Test {
    CorrectionRoutesStore() {
        for (const auto& [original, corrected] :
             {std::pair{"teh", "the"}, std::pair{"recieve", "receive"}}) {
            EXPECT_TRUE(store->upsert_manual_correction(original, corrected, false, 42));
        }
        app->manage(store);
        app->listen("corrections-updated", [this](const Json&) { ++announced; });
        slot.emplace(events, http_api::RouteState(token, {}, manage_correction_routes(app)));
        http_api::start_server(*slot, port);
    }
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
        if (!reply) {
            return {-1, nullptr};
        }
        return {reply->status, Json::parse(reply->body, nullptr, false)};
    }

    Json stored(std::int64_t id) {
        for (const auto& row : Json::parse(list_text())) {
            if (row["id"] == id) {
                return row;
            }
        }
        return nullptr;
    }
    std::string list_text() {
        const auto listed = store->list_corrections();
        return correction_tracker::compact_corrections_text(listed.value()).value();
    }

    test::TempHome home;
    std::shared_ptr<correction_tracker::CorrectionStore> store =
        correction_tracker::CorrectionStore::open(home.data_dir()).value();
    shell::AppHandle app = shell::App::create({.context = *generated_context()});
    secrets::MemorySecretStore secrets;
    std::shared_ptr<LoopbackToken> token = std::make_shared<LoopbackToken>(secrets);
    test::EventRecorder events;
    std::optional<http_api::HttpApiServerSlot> slot;
    std::uint16_t port = test::free_loopback_ports(1).front();
    int announced = 0;
};

TEST_F(CorrectionRoutesStore, EachChangeIsStoredAnnouncedOnceAndAnsweredWithTheFilesList) {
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
        const int before = announced;
        const auto [status, answer] = post(c.route, c.body);
        EXPECT_EQ(status, 200) << c.body << ": " << answer.dump();
        EXPECT_EQ(answer["status"], "ok") << c.body;
        EXPECT_EQ(stored(1)[c.key], c.value) << c.body;
        EXPECT_EQ(answer["corrections"], Json::parse(list_text())) << c.body;
        EXPECT_EQ(announced, before + 1) << c.body;
    }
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
    auto db = sqlite::Connection::open(home.data_dir() / "corrections.db");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute_batch("DROP TABLE auto_corrections"));
    const int before = announced;
    const auto [status, answer] = post("toggle", R"({"id":1,"active":false})");
    EXPECT_EQ(status, 400);
    EXPECT_EQ(answer, Json({{"error", "no such table: auto_corrections"}}));
    EXPECT_EQ(announced, before) << "nothing changed, nothing announced";
}

}  // namespace
}  // namespace wim_dax::app
