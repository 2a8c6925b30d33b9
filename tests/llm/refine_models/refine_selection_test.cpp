// Selecting a refine model only once it can run, and removing an Ollama-managed one.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "fake_ollama.h"
#include "llm/refine_models/active_installs.h"
#include "llm/refine_models/refine_names.h"
#include "llm/refine_models/refine_selection.h"
#include "refine_fixture.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/post_process_api_key_status.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/selected_llm_model_id.h"
#include "settings/field/selected_llm_provider_id.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"

namespace wim_dax::llm::refine_models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own harness and its own HTTP server. The server plays Ollama only once
// serve_ollama has scripted the tag list and put the server's URL in the environment, so that call
// has to come before a select or delete that should reach it.
class RefineSelection : public ::testing::Test {
protected:
    void serve_ollama(std::string models_json, int status = 200) {
        ollama_.on("GET", "/api/tags",
                   test::ScriptedResponse{.status = status, .body = std::move(models_json)});
        h_.home.set_env("WIM_DAX_OLLAMA_URL", ollama_.base_url());
    }
    std::expected<void, std::string> select(std::string_view provider, std::string_view model) {
        return select_refine_model(h_.app, provider, model);
    }
    // Tests hold on to one result and compare it with a later call to prove that nothing changed,
    // so this must return a snapshot and not a live view. After another select, call it again to
    // see the new values.
    settings::SettingsCopy current() { return settings::read_copy(h_.settings); }

    test::RefineHarness h_;
    test::FakeHttpServer ollama_;
};

// The server lists "qwen3" and "llama3:latest", and the requests use the opposite spelling of
// each. The settings keep the name as requested, not as the server lists it, and both the
// post-processing fields and the selected_llm fields are written.
TEST_F(RefineSelection, OllamaModelsMatchByTheLatestTag) {
    test::FakeOllama binary(h_.home);
    serve_ollama(R"({"models":[{"name":"qwen3"},{"name":"llama3:latest"}]})");
    ASSERT_TRUE(select("ollama", "qwen3:latest"));
    auto settings = current();
    EXPECT_EQ(settings::field::post_process_provider_id(*settings), "ollama");
    EXPECT_EQ(settings::field::post_process_models(*settings)["ollama"], "qwen3:latest");
    EXPECT_EQ(settings::field::selected_llm_provider_id(*settings), "ollama");
    EXPECT_EQ(settings::field::selected_llm_model_id(*settings), "qwen3:latest");
    EXPECT_TRUE(select("ollama", "llama3"));
    EXPECT_EQ(select("ollama", "Qwen3"),
              std::unexpected(std::string("Ollama model 'Qwen3' is not available locally yet.")));
    // The refused "Qwen3" came last, so finding "llama3" here shows that the failure left the
    // previous selection in place.
    EXPECT_EQ(settings::field::post_process_models(*current())["ollama"], "llama3");
}

TEST_F(RefineSelection, RefusalsLeaveTheSettingsAlone) {
    test::FakeOllama binary(h_.home);
    // With status 500 for the tag list, Ollama counts as not started, although a fake binary is
    // set up.
    serve_ollama("{}", 500);
    h_.change_settings([](auto& s) {
        // The two missing keys differ: openai has an entry that says false, while the provider
        // added below has no entry at all. Both are refused. The added one sits on a private
        // network address, which is not local enough to do without a key.
        settings::field::post_process_api_key_status(s) = {{"openai", false}};
        settings::field::post_process_providers(s).push_back(
            {.id = "lan", .label = "LAN", .base_url = "https://10.0.0.5/v1"});
    });
    const auto before = current();
    const struct {
        std::string provider;
        std::string model;
        std::string error;
    } cases[] = {
        {"nowhere", "m",
         "Provider 'nowhere' is not among the refinement providers in the settings."},
        {"ollama", "qwen3", "Start Ollama before selecting an Ollama refine model."},
        {"openai", "gpt", "Add an API key for OpenAI before selecting this cloud refine model."},
        {"lan", "m", "Add an API key for LAN before selecting this cloud refine model."},
        {"wim_dax_local", "gguf:model-a.gguf",
         "Set up the Wim Dax Local runtime before selecting this GGUF model."},
    };
    // The last row fails because this test never calls install_fake_runtime. The messages use a
    // provider's label, such as "OpenAI", but the id when the provider is unknown.
    for (const auto& c : cases) {
        EXPECT_EQ(select(c.provider, c.model), std::unexpected(c.error)) << c.provider;
    }
    // Comparing the whole settings after all five refusals also catches a stray write to a field
    // that no row mentions.
    EXPECT_EQ(current(), before);
}

TEST_F(RefineSelection, LocalPrivacyModeAcceptsOnlyLocalProviders) {
    h_.change_settings([](auto& s) {
        settings::field::local_privacy_mode(s) = true;
        // With a key recorded for openai, its refusal below can only come from privacy mode. The
        // provider "far" has no key and still gets the privacy message, so that check runs before
        // the one for keys.
        settings::field::post_process_api_key_status(s) = {{"openai", true}};
        settings::field::post_process_providers(s).push_back(
            {.id = "loop", .label = "Loop", .base_url = "http://[::1]:9/v1"});
        settings::field::post_process_providers(s).push_back(
            {.id = "far", .label = "Far", .base_url = "https://far.example/v1"});
        // Pointing apple_intelligence at a remote URL shows that it is accepted by its id; judged
        // by its URL, it would be refused like "far".
        for (auto& p : settings::field::post_process_providers(s)) {
            if (p.id == "apple_intelligence") {
                p.base_url = "https://far.example/v1";
            }
        }
    });
    const std::string privacy =
        "Local privacy mode is enabled. Select a local post-processing provider.";
    EXPECT_EQ(select("openai", "gpt"), std::unexpected(privacy));
    EXPECT_EQ(select("far", "m"), std::unexpected(privacy));
    // The bracketed IPv6 loopback host counts as local. The test starts no server for this
    // provider, yet selecting it succeeds.
    EXPECT_TRUE(select("loop", "m"));
    EXPECT_TRUE(select("apple_intelligence", "Apple Intelligence"));
}

TEST_F(RefineSelection, LmStudioMustExposeTheModel) {
    test::FakeHttpServer studio;
    studio.on("GET", "/v1/models",
              test::ScriptedResponse{.body = R"({"data":[{"id":"qwen-7b"}]})"});
    h_.change_settings([&](auto& s) {
        for (auto& p : settings::field::post_process_providers(s)) {
            if (p.id == "lmstudio") {
                // The provider's base URL already ends in "/v1", so "/models" is appended to it to
                // reach the route scripted above.
                p.base_url = studio.base_url() + "/v1";
            }
        }
    });
    EXPECT_TRUE(select("lmstudio", "qwen-7b"));
    EXPECT_EQ(select("lmstudio", "other"),
              std::unexpected(std::string(
                  "LM Studio does not currently expose 'other'. Load it in LM Studio first.")));
    h_.change_settings([&](auto& s) {
        for (auto& p : settings::field::post_process_providers(s)) {
            if (p.id == "lmstudio") {
                // No server of this test listens on that port, so the connection itself fails.
                // That error is distinct from a reachable server that lacks the model.
                p.base_url = "http://127.0.0.1:1/v1";
            }
        }
    });
    const auto down = select("lmstudio", "qwen-7b");
    ASSERT_FALSE(down);
    // The rest of the message comes from the failed connection, so only its fixed start is
    // compared.
    EXPECT_TRUE(down.error().starts_with("LM Studio is not reachable: ")) << down.error();
}

TEST_F(RefineSelection, LocalModelIsLoadedBeforeItIsSelected) {
    h_.install_fake_runtime();
    ASSERT_TRUE(select("wim_dax_local", "gguf:model-a.gguf"));
    // A running child after select returns shows that choosing a local model starts its runtime
    // and does not merely store the name.
    EXPECT_TRUE(h_.local_llm.running_pid().has_value());
    EXPECT_EQ(settings::field::post_process_models(*current())["wim_dax_local"],
              "gguf:model-a.gguf");
    EXPECT_EQ(settings::field::post_process_provider_id(*current()), "wim_dax_local");
    // The child has to go, or the second select could find the model already loaded and never
    // reach the timeout.
    h_.local_llm.stop();

    // Another provider is set first so that a selection written too early would show up in the
    // last check.
    h_.change_settings([](auto& s) { settings::field::post_process_provider_id(s) = "openai"; });
    // With null the new child never reports healthy, so the load can end only by timing out.
    test::write_file(h_.runtime_dir() / "fake-script.json", R"({"healthy_after_ms": null})");
    // The file is left over from the first start. Once it is removed, its return tells the waiting
    // loop below that the second child is running.
    fs::remove(h_.runtime_dir() / "starts.jsonl");
    // Select blocks until the load ends, so it runs on another thread while this one waits for the
    // child and then speeds up the clock.
    auto loading = std::async(std::launch::async,
                              [&] { return select("wim_dax_local", "gguf:model-a.gguf"); });
    // Once the new child runs, each probe interval stands for 20 seconds.
    for (int i = 0; i < 1000 && !fs::exists(h_.runtime_dir() / "starts.jsonl"); ++i) {
        // At 10 ms a turn the loop gives up after about 10 seconds, so a child that never starts
        // cannot hang the test here.
        std::this_thread::sleep_for(10ms);
    }
    h_.clock->set_sleep_stride(20s);
    const auto timed_out = loading.get();
    ASSERT_FALSE(timed_out);
    EXPECT_NE(timed_out.error().find("did not finish loading"), std::string::npos)
        << timed_out.error();
    EXPECT_EQ(settings::field::post_process_provider_id(*current()), "openai");
}

// The scripted tag list does not change after the delete and still shows "a:latest" first. The
// replacement must therefore skip it as another spelling of the deleted "a" and settle on "b".
TEST_F(RefineSelection, DeletionMovesSettingsToAnotherInstalledModel) {
    test::FakeOllama binary(h_.home);
    serve_ollama(R"({"models":[{"name":"a:latest"},{"name":"b"}]})");
    ollama_.on("DELETE", "/api/delete", test::ScriptedResponse{.status = 200});
    h_.change_settings([](auto& s) {
        settings::field::post_process_provider_id(s) = "ollama";
        settings::field::post_process_models(s)["ollama"] = "a";
        settings::field::selected_llm_provider_id(s) = "ollama";
        settings::field::selected_llm_model_id(s) = "a";
    });
    // A subfolder and a file make the folder non-empty, so the deletion has to remove it
    // recursively.
    fs::create_directories(refine_import_dir("a") / "sub");
    test::write_file(refine_import_dir("a") / "m.gguf", "GGUF");
    // Drops the events of the setup, so that the count below covers the deletion alone.
    h_.events.clear();
    ASSERT_TRUE(delete_refine_model(h_.app, "ollama", "a"));
    EXPECT_FALSE(fs::exists(refine_import_dir("a")));
    auto settings = current();
    EXPECT_EQ(settings::field::post_process_models(*settings)["ollama"], "b");
    EXPECT_EQ(settings::field::selected_llm_model_id(*settings), "b");
    EXPECT_EQ(settings::field::post_process_provider_id(*settings), "ollama");
    const auto changes = h_.events.payloads("settings-changed");
    // Two events are expected in this order: one with a null payload, then one that carries the
    // settings with the new model. The assertion guards the indexing that follows.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].is_null());
    EXPECT_EQ(changes[1]["selected_llm_model_id"], "b");
}

// Here the list holds nothing but the deleted model, so no replacement exists and the model fields
// become empty strings.
TEST_F(RefineSelection, DeletingTheOnlyModelClearsItsSettings) {
    test::FakeOllama binary(h_.home);
    serve_ollama(R"({"models":[{"name":"a"}]})");
    ollama_.on("DELETE", "/api/delete", test::ScriptedResponse{.status = 200});
    h_.change_settings([](auto& s) {
        settings::field::post_process_models(s)["ollama"] = "a";
        settings::field::selected_llm_provider_id(s) = "ollama";
        settings::field::selected_llm_model_id(s) = "a";
    });
    ASSERT_TRUE(delete_refine_model(h_.app, "ollama", "a"));
    EXPECT_EQ(settings::field::post_process_models(*current())["ollama"], "");
    EXPECT_EQ(settings::field::selected_llm_model_id(*current()), "");
}

TEST_F(RefineSelection, DeletionRefusals) {
    EXPECT_EQ(delete_refine_model(h_.app, "lmstudio", "m"),
              std::unexpected(
                  std::string("Only Ollama-managed refine models can be removed from here.")));
    // The set of active installs is reached through a free function and outlives this test's
    // harness. The entry is therefore removed again below; left in, it would keep blocking
    // deletions of "busy".
    ASSERT_TRUE(active_refine_installs().insert("busy"));
    EXPECT_EQ(delete_refine_model(h_.app, "ollama", "busy"),
              std::unexpected(
                  std::string("'busy' is still downloading or importing. Wait for it to finish.")));
    active_refine_installs().remove("busy");
    serve_ollama("{}");
    // The server's status and raw body both end up in the error text, so the user sees Ollama's
    // own reason.
    ollama_.on(
        "DELETE", "/api/delete",
        test::ScriptedResponse{.status = 404, .body = R"({"error":"model 'gone' not found"})"});
    const auto before = current();
    EXPECT_EQ(
        delete_refine_model(h_.app, "ollama", "gone"),
        std::unexpected(std::string(
            R"(Failed to delete model (404 Not Found): {"error":"model 'gone' not found"})")));
    EXPECT_EQ(current(), before);
    // The tag list is what a replacement would be chosen from. No request for it means that a
    // failed delete stops before that step and before any change to the settings.
    EXPECT_TRUE(ollama_.requests("GET", "/api/tags").empty());
}

}  // namespace
}  // namespace wim_dax::llm::refine_models
