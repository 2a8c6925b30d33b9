/*
 * Checks how API keys are saved and how model lists are fetched for post-processing providers. A
 * saved key goes to the secret store and the settings keep a flag for it; a later model list
 * request reads the key back and sends it as a bearer token. The constructor points the remote
 * providers at a local HTTP server, whose recorded requests show what was sent and when nothing
 * was. Tests switch store failures on and off with fail_with, and that state lasts until the next
 * call to it.
 */
#include "commands/provider_keys/provider_key_commands.h"

#include "commands/setting_commands_fixture.h"
#include "core/storage/storage_paths.h"
#include "llm/local_llm/gguf_discovery.h"
#include "settings/field/post_process_providers.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"

namespace wim_dax::commands::provider_keys {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class ProviderKeys : public test::SettingCommandsTest {
protected:
    ProviderKeys() {
        EXPECT_TRUE(register_provider_key_commands(dispatcher_, services_));
        // One entry has an id and the other just a name, so the expected list shows that the name
        // stands in for a missing id and that the server's order is kept, unsorted.
        server_.on(
            "GET", "/v1/models",
            wim_dax::test::ScriptedResponse{
                .status = 200, .body = R"({"data": [{"id": "model-b"}, {"name": "model-a"}]})"});
        // Every provider but the two built-in ones asks the fake server.
        change([&](settings::AppSettings& s) {
            for (auto& provider : settings::field::post_process_providers(s)) {
                if (provider.id != "apple_intelligence" && provider.id != "wim_dax_local") {
                    // The trailing slash shows that the request path is joined without doubling
                    // it: "/v1/" still leads to "/v1/models".
                    provider.base_url = server_.base_url() + "/v1/";
                }
            }
        });
    }

    // The store's result is dereferenced unchecked, so a failure set with fail_with has to be
    // cleared before calling this.
    std::optional<std::string> key_of(const std::string& provider) {
        return *secrets_->get("post_process_provider:" + provider);
    }

    ProviderKeyServices services_{settings_, events_, *secrets_};
    wim_dax::test::FakeHttpServer server_;
};

TEST_F(ProviderKeys, KeysGoToTheSecretStoreAndOnlyTheFlagToTheSettings) {
    // Keys are trimmed, and one that is blank after trimming removes the stored key. The third
    // case finds "sk-secret-2" still stored, so it proves a removal; the fourth has nothing left
    // to remove.
    const struct {
        const char* sent;
        std::optional<std::string> kept;
    } cases[] = {
        {"  sk-secret-1 \t", "sk-secret-1"},
        {"sk-secret-2", "sk-secret-2"},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Cleared on every pass so that the check below sees one event for one change.
        events_.clear();
        EXPECT_EQ(ok("change_post_process_api_key_setting",
                     {{"providerId", "openai"}, {"apiKey", c.sent}}),
                  nullptr);
        EXPECT_EQ(key_of("openai"), c.kept) << c.sent;
        EXPECT_EQ(stored()["post_process_api_key_status"]["openai"], c.kept.has_value());
        EXPECT_EQ(file_text().find("sk-secret"), std::string::npos) << "no key in the file";
        EXPECT_EQ(setting_events(), std::vector<json>{nullptr});
    }

    ok("change_post_process_api_key_setting", {{"providerId", "groq"}, {"apiKey", "gsk"}});
    secrets_->fail_with("the keyring is locked");
    // A blank key takes the removal path and "new" the saving path; both must report the store's
    // error and leave the flag true.
    refused("change_post_process_api_key_setting", {{"providerId", "groq"}, {"apiKey", " "}},
            "the keyring is locked");
    refused("change_post_process_api_key_setting", {{"providerId", "groq"}, {"apiKey", "new"}},
            "the keyring is locked");
    EXPECT_EQ(stored()["post_process_api_key_status"]["groq"], true);
    // The store is still failing here, so getting "not found" proves that the provider is looked
    // up first.
    refused("change_post_process_api_key_setting", {{"providerId", "nobody"}, {"apiKey", "k"}},
            "Provider 'nobody' not found");
    secrets_->fail_with(std::nullopt);
    EXPECT_EQ(key_of("groq"), "gsk") << "an unknown provider never reaches the store";
    argument_error("change_post_process_api_key_setting", {{"providerId", "groq"}});
}

TEST_F(ProviderKeys, ModelListsAskTheProviderWithItsKey) {
    ok("change_post_process_api_key_setting", {{"providerId", "openai"}, {"apiKey", " sk-1 "}});
    EXPECT_EQ(ok("fetch_post_process_models", {{"providerId", "openai"}}),
              json({"model-b", "model-a"}));
    auto requests = server_.requests("GET", "/v1/models");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-1");

    // These providers work without a key, and the request then carries no Authorization header.
    for (const char* keyless : {"ollama", "lmstudio", "custom"}) {
        EXPECT_EQ(ok("fetch_post_process_models", {{"providerId", keyless}}),
                  json({"model-b", "model-a"}));
        requests = server_.requests("GET", "/v1/models");
        EXPECT_EQ(requests.back().header("Authorization"), "") << keyless;
    }
    const std::size_t asked = server_.requests().size();
    // The message names the provider by its label "Groq", while the lookup goes by the id "groq";
    // the label sent as an id is not found below.
    refused("fetch_post_process_models", {{"providerId", "groq"}},
            "API key is required for Groq. Please add an API key to list available models.");
    EXPECT_EQ(ok("fetch_post_process_models", {{"providerId", "apple_intelligence"}}),
              json({"Apple Intelligence"}));
    refused("fetch_post_process_models", {{"providerId", "Groq"}}, "Provider 'Groq' not found");
    EXPECT_EQ(server_.requests().size(), asked) << "no request without a key or for the built-ins";

    wim_dax::test::LogCapture logs;
    secrets_->fail_with("locked");
    // For a provider that needs no key, an unreadable store costs one warning and the request
    // still goes out.
    EXPECT_EQ(ok("fetch_post_process_models", {{"providerId", "ollama"}}),
              json({"model-b", "model-a"}));
    EXPECT_EQ(
        logs.count(log::Level::Warn, "Failed to load secure API key for provider 'ollama': locked"),
        1u);

    server_.on("GET", "/v1/models",
               wim_dax::test::ScriptedResponse{.status = 401, .body = "bad key"});
    secrets_->fail_with(std::nullopt);
    const auto failed = call("fetch_post_process_models", {{"providerId", "openai"}});
    ASSERT_FALSE(failed);
    // The start and the end are checked apart, which leaves open what follows 401 inside the
    // brackets.
    EXPECT_TRUE(failed.error().starts_with("Model list request failed (401")) << failed.error();
    EXPECT_TRUE(failed.error().ends_with("): bad key")) << failed.error();
}

TEST_F(ProviderKeys, TheBuiltInRuntimeListsItsLocalFilesSortedAndEachResolves) {
    const fs::path llm_folder = *core::llm_models_dir();
    // Written in the reverse of the expected order, so the sorted result does not simply mirror
    // creation. An id is "gguf:" plus the path relative to the models folder, with forward
    // slashes: "gguf:small/qwen.gguf".
    wim_dax::test::write_file(llm_folder / "small" / "qwen.gguf", "GGUF");
    wim_dax::test::write_file(llm_folder / "Big.gguf", "GGUF");
    const auto ids = ok("fetch_post_process_models", {{"providerId", "wim_dax_local"}});
    EXPECT_EQ(ids, json({"gguf:Big.gguf", "gguf:small/qwen.gguf"}));
    for (const std::string id : ids) {
        const auto path = llm::local_llm::resolve_local_gguf_model(id);
        ASSERT_TRUE(path) << id << ": " << path.error();
        EXPECT_TRUE(fs::is_regular_file(*path));
    }
    EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace wim_dax::commands::provider_keys
