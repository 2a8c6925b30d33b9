// The creative audio model routes over a real server with a temporary data folder: the built-in
// catalogue as the model pages see it, and the refusals of a download.
#include "http_api/creative_audio_routes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;

struct CreativeAudioRoutes : ::testing::Test {
    CreativeAudioRoutes() {
        api.serve_with(RouteState(api.loopback, settings, {}, {.events = events}));
    }

    wim_dax::test::TempHome home;
    test::ApiTestServer api;
    std::shared_ptr<settings::SettingsService> settings = api.settings_in(home.data_dir());
    // The server's own recorder, which outlives the server.
    std::shared_ptr<platform::EventSink> events{&api.events, [](platform::EventSink*) {}};
};

TEST_F(CreativeAudioRoutes, TheCatalogueListsEveryBuiltInModelBehindTheToken) {
    const auto refused = test::send("GET", api.url("/v1/creative-audio/models"));
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body, R"({"error":"missing or invalid x-wim-dax-api-token"})");

    const auto reply = api.call("GET", "/v1/creative-audio/models");
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto catalog = Json::parse(reply.body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : catalog.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"install_root", "models"}));
    EXPECT_TRUE(catalog["install_root"].get<std::string>().starts_with(home.root().string()))
        << catalog["install_root"];
    ASSERT_EQ(catalog["models"].size(), 5u) << reply.body;
    for (const auto& model : catalog["models"]) {
        EXPECT_EQ(model["installed"], false) << model["id"];
        EXPECT_EQ(model["source_kind"], "official_source") << model["id"];
    }
}

TEST_F(CreativeAudioRoutes, ADownloadIsRefusedByTheBodyThenByTheCatalogue) {
    const auto no_model = test::send("POST", api.url("/v1/creative-audio/download"),
                                     {{"Content-Type", "application/json"}}, "{}");
    EXPECT_EQ(no_model.status, 422);
    EXPECT_EQ(no_model.body,
              "Failed to deserialize the JSON body into the target type: missing field `model_id` "
              "at line 1 column 2");
    const auto unknown = api.call("POST", "/v1/creative-audio/download",
                                  R"({"model_id":" stable-audio-3-small-sfx"})");
    EXPECT_EQ(unknown.status, 500);
    EXPECT_EQ(unknown.body,
              R"({"error":"Unknown creative audio model:  stable-audio-3-small-sfx"})")
        << "the id goes on as sent";
}

}  // namespace
}  // namespace wim_dax::http_api
