// Reading and writing a settings store that holds the default record plus 500 dictionary
// entries and 100 write rules.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "settings/app_settings.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"

namespace {

using namespace wim_dax::settings;

AppSettings large_settings() {
    AppSettings settings = default_settings();
    for (int i = 0; i < 500; ++i) {
        settings.personal_dictionary.push_back(
            {"spoken form " + std::to_string(i), "Written Form " + std::to_string(i),
             static_cast<std::uint8_t>(i % 7), i % 2 == 0, i % 3 == 0});
    }
    for (int i = 0; i < 100; ++i) {
        WriteRule rule{"rule-" + std::to_string(i), "Rule " + std::to_string(i), true, i, {}, {}};
        rule.matchers.bundle_ids = {"com.example.app" + std::to_string(i)};
        rule.matchers.url_patterns = {"example.com/path/" + std::to_string(i) + "/*"};
        rule.overrides.tone_id = "professional";
        rule.overrides.paste_method = PasteMethod::Direct;
        rule.overrides.force_post_process = i % 2 == 0;
        settings.write_rules.push_back(rule);
    }
    return settings;
}

std::string store_text() {
    return nlohmann::json{{"settings", settings_to_json_value(large_settings()).value()}}.dump();
}

// The store file parsed into a value, then the value read into the record.
void BM_ReadStore(benchmark::State& state) {
    const std::string text = store_text();
    for (auto _ : state) {
        const auto store = parse_json_text(text);
        auto settings = deserialize_app_settings((*store)["settings"]);
        benchmark::DoNotOptimize(settings);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadStore)->Unit(benchmark::kMicrosecond);

// The regression settings file reader, straight from the text.
void BM_ReadStoreAsText(benchmark::State& state) {
    const std::string text = store_text();
    for (auto _ : state) {
        auto settings = parse_settings_envelope(text);
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK(BM_ReadStoreAsText)->Unit(benchmark::kMicrosecond);

// The record written as the text of the store file.
void BM_WriteStore(benchmark::State& state) {
    const AppSettings settings = large_settings();
    for (auto _ : state) {
        std::string text = "{\"settings\":" + stored_settings_text(settings).value() + "}";
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_WriteStore)->Unit(benchmark::kMicrosecond);

void BM_SerializeTextForm(benchmark::State& state) {
    const AppSettings settings = large_settings();
    for (auto _ : state) {
        auto text = settings.serialize();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SerializeTextForm)->Unit(benchmark::kMicrosecond);

}  // namespace
