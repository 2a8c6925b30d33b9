// The refine catalogue command with every outside service answering at once over 127.0.0.1 and
// 200 GGUF files in nested folders.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <fmt/core.h>

#include "fake_ollama.h"
#include "llm/local_llm/local_llm_server.h"
#include "llm/refine_models/refine_commands.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/post_process_providers.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using namespace wim_dax;

// Everything up to the loop runs once and is not timed: the fake program, the scripted server, the
// folder tree, the settings and the command registration. Only the dispatched command and the
// reading of its row count are measured, so each pass sees the same files and the same replies.
void BM_RefineModelCatalog(benchmark::State& state) {
    test::TempHome home;
    test::FakeOllama ollama(home);
    // Installed where the fixed places look, as a real installation is.
    llm::ollama::set_ollama_fixed_paths({ollama.program()});
    test::FakeHttpServer services;
    // One server can play several services because their paths do not overlap: "/api/tags",
    // "/api/collections/..." and "/v1/models" each get their own reply.
    services.on(
        "GET", "/api/tags",
        test::ScriptedResponse{.body = R"({"models":[{"name":"qwen3"},{"name":"gemma3:1b"}]})"});
    services.on(
        "GET", "/api/collections/owner/refine",
        test::ScriptedResponse{.body = R"({"items":[{"id":"org/Tiny-1B-Instruct-GGUF"}]})"});
    services.on("GET", "/v1/models",
                test::ScriptedResponse{.body = R"({"data":[{"id":"studio"}]})"});
    home.set_env("WIM_DAX_OLLAMA_URL", services.base_url());
    home.set_env("WIM_DAX_OLLAMA_REGISTRY_URL", services.base_url());
    home.set_env("WIM_DAX_HF_BASE_URL", services.base_url());
    // Has to match the end of the collection route scripted above, or the request finds no
    // scripted reply.
    home.set_env("WIMDAX_HF_COLLECTION_SLUG", "owner/refine");

    const fs::path llm = home.data_dir() / "com.tavrolin.wimdax" / "models" / "llm";
    // The two remainders always share their parity, so this makes 20 folders, not 40, with 10
    // files in each. For example, i = 23 gives "group-3/set-3/model-23-Q4_K_M.gguf".
    for (int i = 0; i < 200; ++i) {
        const fs::path folder =
            llm / fmt::format("group-{}", i % 10) / fmt::format("set-{}", i % 4);
        fs::create_directories(folder);
        test::write_file(folder / fmt::format("model-{}-Q4_K_M.gguf", i), "GGUF");
    }

    test::EventRecorder events;
    // Keeps a pointer to `events`, which is therefore declared first and destroyed later.
    settings::SettingsService settings({.store_path = settings::default_settings_store_path,
                                        .secrets = std::make_shared<secrets::MemorySecretStore>(),
                                        .events = &events});
    // This provider's address comes from the settings and not from the environment, so it is
    // changed in a copy that is then written back. The "/v1" suffix makes the address line up with
    // the "/v1/models" route.
    auto copy = settings::read_copy(settings);
    for (auto& provider : settings::field::post_process_providers(*copy)) {
        if (provider.id == "lmstudio") {
            provider.base_url = services.base_url() + "/v1";
        }
    }
    (void)settings::write_copy(settings, copy);
    llm::local_llm::LocalLlmServer local;
    llm::refine_models::RefineApp app{.events = events, .settings = settings, .local_llm = local};
    platform::CommandDispatcher dispatcher;
    if (!llm::refine_models::register_refine_commands(dispatcher, app)) {
        state.SkipWithError("the commands could not be registered");
        return;
    }
    // Lives outside the loop so that the counter can report the last pass's row count.
    std::size_t rows = 0;
    for (auto _ : state) {
        auto catalog =
            dispatcher.invoke("get_refine_model_catalog", "main", nlohmann::json::object());
        if (!catalog) {
            state.SkipWithError(catalog.error().c_str());
            return;
        }
        rows = (*catalog)["models"].size();
        benchmark::DoNotOptimize(catalog);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RefineModelCatalog)->Unit(benchmark::kMillisecond);

}  // namespace
