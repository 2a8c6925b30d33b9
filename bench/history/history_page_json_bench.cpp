// A page of 100 history entries with every text set, written as the pages get it and read back
// by the strict reader.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "history/history_record_fields.h"
#include "platform/json/json_text_source.h"
#include "support/full_history_entry.h"

namespace wim_dax::history {
namespace {

// Times the two directions of JSON for one full history page separately. full_page() builds the
// same 100 entries for both benchmarks, outside the timed loops; the read benchmark writes its
// page once and then parses that text again and again.
HistoryEntriesPage full_page() {
    HistoryEntriesPage page{.total = 1000, .has_more = true};
    for (std::int64_t id = 1; id <= 100; ++id) {
        page.entries.push_back(test_support::full_history_entry(id));
    }
    return page;
}

void BM_HistoryPageWrite(benchmark::State& state) {
    const HistoryEntriesPage page = full_page();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = bindings::write_json_text(page);
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    // The size of a single page's text, not a sum over the passes.
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HistoryPageWrite)->Unit(benchmark::kMicrosecond);

void BM_HistoryPageRead(benchmark::State& state) {
    const std::string text = *bindings::write_json_text(full_page());
    for (auto _ : state) {
        // Made anew in each pass, so that every read starts at the beginning of the text.
        json::JsonTextSource source(text);
        auto page = bindings::read_json<HistoryEntriesPage>(source);
        // The count catches a read that succeeds but loses entries.
        if (!page || page->entries.size() != 100) {
            throw std::runtime_error("the page did not read back");
        }
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_HistoryPageRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wim_dax::history
