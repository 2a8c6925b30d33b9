// A speech model snapshot of four 64 MiB files from a loopback Hub, through the staging folder
// and the 1 MiB progress events; the peak resident size shows whether memory stays flat.
#include <sys/resource.h>

#include <filesystem>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "support/event_recorder.h"
#include "support/fake_http_server.h"
#include "support/random_body.h"
#include "support/temp_home.h"
#include "tts/install/tts_hf_snapshot.h"

namespace {

using namespace wim_dax;

// With four files, one snapshot moves 256 MiB.
constexpr std::size_t kFileBytes = 64ull * 1024 * 1024;
constexpr int kFiles = 4;

// Reads the highest resident size the process has reached so far, which never falls; on Linux the
// unit is KiB.
long peak_resident_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_HubSnapshot(benchmark::State& state) {
    // One random body serves all four routes.
    const auto body = test::random_body(kFileBytes);
    test::FakeHttpServer hub;
    nlohmann::json siblings = nlohmann::json::array();
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "weights-" + std::to_string(i) + ".safetensors";
        // The size announced for each file must match the body its route sends.
        siblings.push_back({{"rfilename", name}, {"size", kFileBytes}});
        hub.on("GET", "/bench/model/resolve/main/" + name,
               test::ScriptedResponse{.content_type = "application/octet-stream",
                                      .shared_body = body});
    }
    hub.on("GET", "/api/models/bench/model",
           test::ScriptedResponse{.body = nlohmann::json{{"siblings", siblings}}.dump()});
    // Taken once the body exists, so the growth reported leaves out the memory that was needed to
    // make it.
    const long before = peak_resident_kib();
    for (auto _ : state) {
        // Each iteration gets a new home, so no download finds files of an earlier one; setting it
        // up is not timed.
        state.PauseTiming();
        test::TempHome home;
        home.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
        test::EventRecorder events;
        state.ResumeTiming();
        const auto done = tts::install::download_tts_hf_snapshot(
            {.events = &events}, {.repo_id = "bench/model",
                                  .install_dir = home.root() / "MLX" / "model",
                                  .label = "Bench MLX model assets",
                                  .cancel = {}});
        if (!done) {
            state.SkipWithError(done.error().c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileBytes);
    // The growth covers all iterations together, and dividing KiB by 1024 gives MiB.
    state.counters["peak_rss_growth_MiB"] =
        static_cast<double>(peak_resident_kib() - before) / 1024.0;
}
// Wall-clock time is used because much of a download is waiting, which this thread's CPU time
// would not show.
BENCHMARK(BM_HubSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
