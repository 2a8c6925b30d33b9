// The application context built as at start: the configuration, the package identity and the
// command authority compiled from the permission manifests and the three capabilities.
#include <benchmark/benchmark.h>

#include "app/generated_context.h"

namespace wim_dax::app {
namespace {

void BM_ContextBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto context = generated_context();
        if (!context) {
            state.SkipWithError(context.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(context);
    }
}
BENCHMARK(BM_ContextBuild)->Unit(benchmark::kMillisecond);

// With the thread of its own that start-up runs it on.
void BM_ContextBuildOnItsThread(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(create_generated_context());
    }
}
BENCHMARK(BM_ContextBuildOnItsThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace wim_dax::app
