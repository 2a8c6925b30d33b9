// One request of a window over a loopback socket, answered by the serve loop: the main page and
// the largest script, each decompressed anew.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "manifest/app_manifest.h"
#include "ui/asset_resolver.h"
#include "ui/served_assets.h"

namespace wim_dax::ui {

const EmbeddedAssetTable& bench_asset_table();

namespace {

// The path of the script with the most compressed bytes.
std::string largest_script(const EmbeddedAssetTable& table) {
    const auto it = std::ranges::max_element(table.assets, {}, [](const EmbeddedAsset& entry) {
        return entry.path.ends_with(".js") ? entry.compressed.size() : 0;
    });
    return std::string(it->path);
}

void serve(benchmark::State& state, const EmbeddedAssetTable& table, const std::string& path) {
    test::ServedAssets served(
        {.resolver = asset_resolver_for(std::string(manifest::content_security_policy()), table),
         .page_token = "token"});
    auto client = served.client();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto answer = client.Get(path);
        if (!answer || answer->status != 200) {
            state.SkipWithError("the request failed");
            return;
        }
        bytes = answer->body.size();
    }
    state.counters["body_bytes"] = static_cast<double>(bytes);
}

void BM_MainPage(benchmark::State& state) {
    serve(state, embedded_asset_table(), "/");
}
BENCHMARK(BM_MainPage)->Unit(benchmark::kMillisecond);

void BM_LargestEmbeddedScript(benchmark::State& state) {
    serve(state, embedded_asset_table(), largest_script(embedded_asset_table()));
}
BENCHMARK(BM_LargestEmbeddedScript)->Unit(benchmark::kMillisecond);

void BM_LargeGeneratedScript(benchmark::State& state) {
    serve(state, bench_asset_table(), largest_script(bench_asset_table()));
}
BENCHMARK(BM_LargeGeneratedScript)->Unit(benchmark::kMillisecond);

// The decompression alone, without the socket.
void BM_DecompressLargeGeneratedScript(benchmark::State& state) {
    const auto path = largest_script(bench_asset_table());
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_embedded_asset(bench_asset_table(), path));
    }
}
BENCHMARK(BM_DecompressLargeGeneratedScript)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::ui
