// POST /v1/reader/transform over a real server, with the Reader's transform services sending to
// a fake OpenAI-compatible provider on 127.0.0.1.
#include "http_api/reader_transform_route.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "actions/llm_providers.h"
#include "api_test_server.h"
#include "http_api/reader_transform_source.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::json;

// Gives out the pointer it was built with on each call, so the requests of a test share one
// settings service, one provider client and one secret store.
class FixedTransformSource final : public ReaderTransformSource {
public:
    explicit FixedTransformSource(std::shared_ptr<const reader::ReaderTransformServices> services)
        : services_(std::move(services)) {}
    std::shared_ptr<const reader::ReaderTransformServices> reader_transform_services() override {
        return services_;
    }

private:
    std::shared_ptr<const reader::ReaderTransformServices> services_;
};

struct ReaderTransformRoutes : ::testing::Test {
    ReaderTransformRoutes() {
        // Cleared before the first request goes out, because a proxy named in the environment
        // could take the call meant for the fake provider on 127.0.0.1.
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            home.unset_env(name);
        }
        settings->update_settings([&](settings::AppSettings& s) {
            // The selected id, the provider whose address is changed below and the key of the
            // model map must all be "custom"; if one differed, the transform would not reach the
            // fake server with a model set.
            settings::field::post_process_provider_id(s) = "custom";
            for (auto& provider : settings::field::post_process_providers(s)) {
                if (provider.id == "custom") {
                    provider.base_url = provider_server.base_url() + "/v1";
                }
            }
            settings::field::post_process_models(s)["custom"] = "test-model";
        });
        provider_server.on(
            "POST", "/v1/chat/completions",
            {.body = Json{{"choices", {{{"message", {{"content", "Tidy text."}}}}}}}.dump()});
        api.serve_with(RouteState(api.loopback, settings, {}, {.reader_transforms = source}));
    }

    // The order of these members matters: settings is made from api and home, services from
    // settings, and source from services, and C++ initialises them in the order they are declared.
    wim_dax::test::TempHome home;
    wim_dax::test::FakeHttpServer provider_server;
    test::ApiTestServer api;
    std::shared_ptr<settings::SettingsService> settings = api.settings_in(home.root());
    std::shared_ptr<const reader::ReaderTransformServices> services =
        std::make_shared<const reader::ReaderTransformServices>(reader::ReaderTransformServices{
            .settings = settings,
            .llm = std::make_shared<actions::ProviderLlmClient>(),
            .secrets = std::make_shared<secrets::MemorySecretStore>()});
    std::shared_ptr<ReaderTransformSource> source =
        std::make_shared<FixedTransformSource>(services);
};

TEST_F(ReaderTransformRoutes, TheCommandsAnswerAndRefusalsComeBackAsTheyStand) {
    // The column in the first row is that of the closing brace, the 21st byte of the body. The
    // blank row also names an unknown task and still gets the text error, so the text is checked
    // before the task. The last row sends an array, whose items are taken by position: text, then
    // task.
    const test::PostCase cases[] = {
        {"no task", R"({"text":"Some text."})", true, 422,
         "Failed to deserialize the JSON body into the target type: missing field `task` at line "
         "1 column 21"},
        {"no token", R"({"text":"Some text.","task":"cleanup"})", false, 401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        {"blanks and line breaks", R"({"text":"  \n\t\n ","task":"Summarize"})", true, 400,
         R"({"error":"There is no document text to transform."})"},
        {"a task in capitals", R"({"text":"Some text.","task":"Summarize"})", true, 400,
         R"({"error":"Unknown Reader transform task: Summarize"})"},
        {"clean-up by the provider", R"(["Some  text.","cleanup"])", true, 200,
         R"({"text":"Tidy text."})"},
    };
    test::expect_post_replies(api, "/v1/reader/transform", cases);
    const auto sent = provider_server.requests("POST", "/v1/chat/completions");
    ASSERT_EQ(sent.size(), 1u) << "only the accepted request reaches the provider";
    // The two spaces in "Some  text." must reach the provider unchanged, at the end of the last
    // message.
    EXPECT_TRUE(
        Json::parse(sent[0].body)["messages"].back()["content"].get<std::string>().ends_with(
            "Document:\nSome  text."));

    // Serves again without a transform source. Text and task are both acceptable here, so the 503
    // can come only from the absent source.
    api.serve_with(RouteState(api.loopback, settings));
    const auto missing =
        api.call("POST", "/v1/reader/transform", R"({"text":"Some text.","task":"cleanup"})");
    EXPECT_EQ(missing.status, 503);
    EXPECT_EQ(missing.body, R"({"error":"Reader transforms are unavailable."})");
}

}  // namespace
}  // namespace wim_dax::http_api
