// What one llm_chat call costs on top of the service: against a fake on 127.0.0.1 that answers
// at once, directly and through the reused built-in local server.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "llm/llm_client.h"
#include "llm/local_llm/local_llm_server.h"
#include "support/build_paths.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

namespace {

using namespace wim_dax;

// Times llm_chat against fakes that need no model, so the figures show the client's own overhead.
// The first benchmark talks straight to an HTTP fake; the second goes through LocalLlmServer,
// which is given a fake llama-server program and a dummy model file in a temporary home. In both,
// a failed call marks the run as failed and returns.
void BM_LlmChatDirect(benchmark::State& state) {
    test::FakeHttpServer server;
    server.on("POST", "/v1/chat/completions",
              test::ScriptedResponse{.body = R"({"choices":[{"message":{"content":"ok"}}]})"});
    // The base URL ends in /v1 so that the chat path added to it meets the route scripted above.
    const settings::PostProcessProvider provider{.id = "custom",
                                                 .base_url = server.base_url() + "/v1"};
    for (auto _ : state) {
        auto answer = llm::llm_chat("key", "a short dictation", provider, "m", nullptr);
        if (!answer) {
            state.SkipWithError(answer.error().c_str());
            return;
        }
    }
}
BENCHMARK(BM_LlmChatDirect)->Unit(benchmark::kMillisecond);

void BM_LlmChatThroughLocalServer(benchmark::State& state) {
    test::TempHome home;
    const auto llm_dir = home.data_dir() / "com.tavrolin.wimdax" / "models" / "llm";
    const auto runtime = llm_dir / "runtime" / "llama.cpp" / "0c1e57098" / "linux-x64";
    std::filesystem::create_directories(runtime);
    std::filesystem::copy_file(FAKE_LLAMA_SERVER, runtime / "llama-server");
    // The file name must match the one after gguf: in the model argument below. Its content is
    // just four bytes, as no real model is loaded.
    std::ofstream(llm_dir / "bench.gguf") << "GGUF";
    llm::local_llm::LocalLlmServer local;
    // Holds a plain pointer, so local must outlive every call that uses the context.
    const llm::LlmAppContext context{.local_llm = &local};
    const settings::PostProcessProvider provider{.id = "wim_dax_local"};
    // The first call bears the cost of starting the server. Making it before the loop leaves only
    // calls that reuse the running one to be timed.
    if (auto warm = llm::llm_chat("", "warm up", provider, "gguf:bench.gguf", &context); !warm) {
        state.SkipWithError(warm.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto answer = llm::llm_chat("", "a short dictation", provider, "gguf:bench.gguf", &context);
        if (!answer) {
            state.SkipWithError(answer.error().c_str());
            return;
        }
    }
}
BENCHMARK(BM_LlmChatThroughLocalServer)->Unit(benchmark::kMillisecond);

}  // namespace
