// The speech catalogue of the model overview: with the mlx-audio back end (file checks only, no
// request), and with a 200-model answer of the local speech runtime on loopback.
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "settings/settings_copy.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"
#include "tts/catalog/speech_catalog.h"
#include "tts/sidecar/sidecar_manager.h"

namespace {

using namespace wim_dax;
using nlohmann::json;

void sleep_for(std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
}

// Times the catalogue build alone: the home, the settings and the manager are made once, before
// the loop.
void BM_SpeechCatalogMlxAudio(benchmark::State& state) {
    test::TempHome home;
    const settings::SettingsCopy settings;  // every default
    // The manager is shared by all iterations, so anything it remembers from the first build is
    // there for the later ones.
    tts::sidecar::LocalSidecarManager sidecar(stt::SpeechBackend::MlxAudio, sleep_for,
                                              tts::sidecar::reading(settings));
    for (auto _ : state) {
        // The platform is named here, whereas the runtime benchmark below leaves that argument
        // out.
        auto catalog = tts::catalog::build_speech_runtime_catalog(&sidecar, *settings, "darwin");
        benchmark::DoNotOptimize(catalog);
    }
}
BENCHMARK(BM_SpeechCatalogMlxAudio)->Unit(benchmark::kMillisecond);

// Builds the runtime's catalogue answer as JSON text, with ten providers and as many models as
// asked for. Models refer to providers by id, so the id made in the first loop and the provider_id
// made in the second must keep the same form.
std::string runtime_answer(int models) {
    // Both lists start as explicit arrays; a default json value would be written as null if
    // nothing were added, for instance with models at 0.
    json providers = json::array();
    json entries = json::array();
    for (int p = 0; p < 10; ++p) {
        const std::string id = "provider-" + std::to_string(p);
        providers.push_back({{"id", id},
                             {"label", id},
                             {"description", "A runtime provider."},
                             {"source_label", "Speech runtime"},
                             {"provider",
                              {{"id", id},
                               {"label", id},
                               {"engine_family", "runtime"},
                               {"supported_platforms", {"linux", "darwin"}},
                               {"license_label", "MIT"}}}});
    }
    // The remainders vary the rows in a repeatable way. Model 12 belongs to provider-2, supports
    // cloning and instructions, and is missing, since 12 divides by 2, 3 and 4; model 7 belongs to
    // provider-7, supports neither and is ready. Of 200 models, 50 are missing.
    for (int m = 0; m < models; ++m) {
        entries.push_back({{"id", "model-" + std::to_string(m)},
                           {"provider_id", "provider-" + std::to_string(m % 10)},
                           {"label", "Model " + std::to_string(m)},
                           {"description", "A runtime model."},
                           {"source_label", "Speech runtime"},
                           {"capabilities",
                            {{"supports_basic_tts", true},
                             {"supports_voice_cloning", m % 2 == 0},
                             {"supports_instruction_prompt", m % 3 == 0},
                             {"supports_inline_tags", false},
                             {"supports_streaming", false}}},
                           {"readiness",
                            {{"status", m % 4 == 0 ? "missing" : "ready"},
                             {"runtime_label", "Speech runtime"},
                             {"issues", json::array()}}},
                           {"supported_languages", {"en", "de"}},
                           {"style_controls",
                            {{{"id", "tempo_rate"},
                              {"label", "Tempo"},
                              {"kind", "slider"},
                              {"min", 0.5},
                              {"max", 2},
                              {"step", 0.05},
                              {"default_value", 1}}}}});
    }
    return json{{"providers", providers}, {"models", entries}, {"selection", json::object()}}
        .dump();
}

void BM_SpeechCatalogRuntimeAnswer(benchmark::State& state) {
    test::TempHome home;
    test::FakeHttpServer runtime;
    // The answer is built once and registered before the loop, so making the JSON is not timed,
    // while fetching and reading it is.
    runtime.on("GET", "/listen/catalog",
               test::ScriptedResponse{.body = runtime_answer(static_cast<int>(state.range(0)))});
    // The variable holds the address of the speech route, while the stub answers the catalogue
    // under another path of the same server.
    home.set_env("WIM_DAX_TTS_SIDECAR_URL", runtime.base_url() + "/v1/audio/speech");
    const settings::SettingsCopy settings;  // every default
    for (auto _ : state) {
        // No sidecar manager is passed, so the rows have to come by way of the address set above.
        auto catalog = tts::catalog::build_speech_runtime_catalog(nullptr, *settings);
        // Without this check a failed request would be timed as a very quick success. The bound is
        // a fixed 200 and does not follow the benchmark's argument, so a smaller Arg needs a
        // smaller bound here.
        if (catalog.models.size() < 200) {
            state.SkipWithError("the runtime's rows are missing");
            return;
        }
        benchmark::DoNotOptimize(catalog);
    }
}
BENCHMARK(BM_SpeechCatalogRuntimeAnswer)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
