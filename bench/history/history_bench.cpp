// The history at 100,000 entries with their recordings: one entry by id, one save with
// retention off, the two reads that check every row against its recording (the latest entry
// and the dictation statistics) and the schema check of every start; the first page of a
// history of 10,000 entries.
#include <benchmark/benchmark.h>

#include <fmt/core.h>

#include <memory>
#include <stdexcept>

#include "history/dictation_stats.h"
#include "history/history_manager.h"
#include "history/recording_file.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/recording_retention_period.h"
#include "settings/settings_copy.h"
#include "support/temp_home.h"

namespace wim_dax::history {
namespace {

// Builds large histories in temporary homes and times single calls on them. LargeHistory prepares
// settings, manager and rows in its constructor; history() and paged_history() each build one on
// first use and hand out that same object from then on. The benchmarks fetch it before their timed
// loop, so the filling isn't measured. They share state: what the save benchmark adds stays in
// history() for those that run after it. An error, in setup or in a timed call, ends in an
// exception.
constexpr int kEntries = 100000;
constexpr int kPagedEntries = 10000;

// Takes the expected by value so that its content can be moved out, which also lets types that
// can't be copied pass through.
template <typename T>
T checked(std::expected<T, std::string> value) {
    if (!value) {
        throw std::runtime_error(value.error());
    }
    return std::move(*value);
}

// One history of `count` rows and files.
struct LargeHistory {
    // The order matters: retention is set to Never and written back before the manager exists,
    // because fill() gives its rows fixed past timestamps that a retention period could count as
    // expired. fill() comes last since it needs the manager.
    explicit LargeHistory(int count)
        : settings(settings::SettingsServiceOptions{
              .store_path =
                  [this] {
                      return std::expected<std::filesystem::path, std::string>(
                          home.root() / "settings_store.json");
                  },
              .secrets = std::make_shared<secrets::MemorySecretStore>(),
          }) {
        home.set_env("TZ", "CET-1");
        auto current = settings::read_copy(settings);
        settings::field::recording_retention_period(*current) =
            settings::RecordingRetentionPeriod::Never;
        settings::write_copy(settings, current);
        manager.emplace(checked(HistoryManager::create({.settings = &settings})));
        fill(count);
    }

    void fill(int count) {
        // 1600 samples go with the 100 ms stored as duration_ms below, which is 16 samples per
        // millisecond.
        const std::vector<float> samples(1600, 0.1F);
        auto connection = checked(manager->open_connection());
        // One transaction holds all the inserts; in SQLite's autocommit mode each row would be
        // committed on its own, which is far slower.
        if (!connection.execute_batch("BEGIN")) {
            throw std::runtime_error("BEGIN failed");
        }
        auto insert = connection.prepare(
            "INSERT INTO transcription_history (file_name, timestamp, title, transcription_text, "
            "display_title, duration_ms, screen_context_metadata) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
            "?7)");
        const std::string metadata =
            R"({"capture_status":"ready","active_app_bundle_id":"com.example.editor",)"
            R"("sent_externally":false,"changed_output":false})";
        for (int i = 0; i < count; ++i) {
            // The sum is worked out in int before it is widened. The last of 100,000 rows gives
            // 1700000000 + 99999 * 60 = 1705999940, which still fits; a count above about 7.4
            // million would not.
            const std::int64_t timestamp = 1700000000 + i * 60;
            const std::string file =
                checked(write_new_recording(manager->recordings_dir(), timestamp, samples));
            // Both strings live until the end of the pass, so the views bound to them stay valid
            // through run() and reset().
            const std::string text = fmt::format("Dictation number {} with a few words", i);
            (void)insert->bind_all({std::string_view(file), timestamp, "title",
                                    std::string_view(text), "Dictation", std::int64_t{100},
                                    std::string_view(metadata)});
            if (!insert->run()) {
                throw std::runtime_error("insert failed");
            }
            (void)insert->reset();
        }
        if (!connection.execute_batch("COMMIT")) {
            throw std::runtime_error("COMMIT failed");
        }
    }

    // Declaration order is build order: the settings path is read from home, and the manager is
    // given the address of settings. Destruction runs the other way, so the folder goes last.
    test::TempHome home;
    settings::SettingsService settings;
    std::optional<HistoryManager> manager;
};

LargeHistory& history() {
    static LargeHistory large(kEntries);
    return large;
}

LargeHistory& paged_history() {
    static LargeHistory paged(kPagedEntries);
    return paged;
}

void BM_GetEntry(benchmark::State& state) {
    auto& manager = *history().manager;
    std::int64_t id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(checked(manager.get_entry(id)));
        id = id % kEntries + 7919;
    }
}

void BM_SaveEntryRetentionNever(benchmark::State& state) {
    auto& manager = *history().manager;
    // One second of audio at 16 samples per millisecond, matching duration_ms. The buffer is
    // shared by all the saves, so making it isn't timed.
    const auto samples = std::make_shared<std::vector<float>>(16000, 0.2F);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            checked(manager.save_entry({.samples = samples,
                                        .transcription_text = "one more saved dictation",
                                        .pasted_text = "One more saved dictation.",
                                        .duration_ms = 1000})));
    }
}

void BM_GetLatestEntry(benchmark::State& state) {
    auto& manager = *history().manager;
    for (auto _ : state) {
        benchmark::DoNotOptimize(checked(manager.get_latest_entry()));
    }
}

void BM_GetDictationStats(benchmark::State& state) {
    auto& manager = *history().manager;
    for (auto _ : state) {
        benchmark::DoNotOptimize(checked(get_dictation_stats(manager)));
    }
}

void BM_GetHistoryEntriesFirstPage(benchmark::State& state) {
    auto& manager = *paged_history().manager;
    for (auto _ : state) {
        benchmark::DoNotOptimize(checked(manager.get_history_entries_page(0, 20)));
    }
}

// What every start does to a file that is up to date.
void BM_InitDatabaseAtLastStep(benchmark::State& state) {
    auto& manager = *history().manager;
    for (auto _ : state) {
        if (!manager.init_database()) {
            throw std::runtime_error("init_database failed");
        }
    }
}

BENCHMARK(BM_GetEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEntryRetentionNever)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetLatestEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetDictationStats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetHistoryEntriesFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitDatabaseAtLastStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::history
