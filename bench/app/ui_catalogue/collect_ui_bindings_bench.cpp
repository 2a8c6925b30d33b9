// Building the command catalogue into an empty registry, as start-up does once.
#include <benchmark/benchmark.h>

#include "app/ui_catalogue/collect_ui_bindings.h"
#include "app/ui_catalogue/type_index.h"

namespace {

void BM_CollectUiBindings(benchmark::State& state) {
    wim_dax::app::ui_catalogue::type_index();  // the owners' tables are gathered once per process
    for (auto _ : state) {
        wim_dax::bindings::TypeRegistry registry;
        auto commands = wim_dax::app::ui_catalogue::collect_ui_bindings(registry);
        benchmark::DoNotOptimize(commands.data());
    }
}
BENCHMARK(BM_CollectUiBindings)->Unit(benchmark::kMillisecond);

}  // namespace
