// The merge that runs before every dictation, over 5,000 stored corrections and a personal
// dictionary of 500 entries, the import of a 10 MiB word list, and the import of 20,000 pairs
// as JSON and as a word list against its goal.
#include <benchmark/benchmark.h>

#include <fmt/core.h>

#include <expected>
#include <stdexcept>
#include <string>

#include "commands/corrections/correction_commands.h"
#include "commands/corrections/dictionary_import.h"
#include "correction_tracker/correction_store.h"
#include "platform/sqlite/sqlite.h"
#include "settings/field/personal_dictionary.h"
#include "settings/settings_copy.h"
#include "support/correction_import_texts.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::correction_tracker {
namespace {

constexpr int kRows = 5000;
constexpr int kDictionaryEntries = 500;

std::shared_ptr<CorrectionStore> fresh_store(const wim_dax::test::TempHome& home) {
    std::filesystem::create_directories(home.data_dir());
    auto store = CorrectionStore::open(home.data_dir());
    if (!store) {
        throw std::runtime_error(store.error());
    }
    return *store;
}

// Learned, observed and approved rows, a tenth switched off and some disabled in one app.
void fill(const CorrectionStore& store) {
    auto connection = *sqlite::Connection::open(store.db_path());
    (void)connection.execute_batch("BEGIN;");
    for (int i = 0; i < kRows; ++i) {
        const std::string original = fmt::format("wrod{}", i);
        const std::string corrected = fmt::format("word{}", i);
        const std::string_view kind = i % 3 == 0 ? "observed_edit" : "auto_learned";
        (void)connection.execute(
            "INSERT INTO auto_corrections (original, corrected, frequency, confidence, "
            "first_seen, last_seen, is_active, user_approved, source_kind, disabled_bundle_ids) "
            "VALUES (?1, ?2, ?3, 0.6, ?4, ?4, ?5, ?6, ?7, ?8)",
            {std::string_view(original), std::string_view(corrected), std::int64_t{i % 7},
             std::int64_t{i}, std::int64_t{i % 10 != 0}, std::int64_t{i % 5 == 0}, kind,
             std::string_view(i % 4 == 0 ? R"(["firefox", "org.gnome.Gedit"])" : "[]")});
    }
    (void)connection.execute_batch("COMMIT;");
}

void BM_LoadActiveCorrections(benchmark::State& state) {
    wim_dax::test::TempHome home;
    const auto store = fresh_store(home);
    fill(*store);
    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;
    for (int i = 0; i < kDictionaryEntries; ++i) {
        settings::field::personal_dictionary(settings).push_back(
            {.spoken = fmt::format("spoken {}", i), .written = fmt::format("Written {}", i)});
    }
    std::size_t merged = 0;
    for (auto _ : state) {
        merged = load_active_corrections(settings, *store, "org.gnome.gedit").size();
        benchmark::DoNotOptimize(merged);
    }
    state.counters["entries"] = static_cast<double>(merged);
}
BENCHMARK(BM_LoadActiveCorrections)->Unit(benchmark::kMillisecond);

std::expected<std::size_t, std::string> import_word_list(const CorrectionStore& store,
                                                         wim_dax::test::EventRecorder& events,
                                                         const std::filesystem::path& path) {
    const auto summary = commands::corrections::import_dictionary_file(store, events, path);
    if (!summary) {
        return std::unexpected(summary.error());
    }
    return summary->imported;
}

// Times `import` into an emptied store each iteration; the rows of the last.
template <class Import>
std::size_t timed_imports(benchmark::State& state, const wim_dax::test::TempHome& home,
                          const Import& import) {
    std::size_t imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto store = fresh_store(home);
        (void)store->clear_all_corrections();
        state.ResumeTiming();
        const std::expected<std::size_t, std::string> count = import(store);
        if (!count) {
            throw std::runtime_error(count.error());
        }
        imported = *count;
    }
    return imported;
}

// Lines of arrows until the file is 10 MiB; many repeat, as exported lists often do.
void BM_ImportTenMebibyteTextFile(benchmark::State& state) {
    wim_dax::test::TempHome home;
    const auto path = home.root() / "words.txt";
    std::string text;
    for (int i = 0; text.size() < commands::corrections::kMaxDictionaryFileBytes - 64; ++i) {
        text += fmt::format("misheard {} => written {}\n", i % 20000, i % 20000);
    }
    wim_dax::test::write_file(path, text);
    wim_dax::test::EventRecorder events;
    const std::size_t imported = timed_imports(
        state, home, [&](const auto& store) { return import_word_list(*store, events, path); });
    state.counters["imported"] = static_cast<double>(imported);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ImportTenMebibyteTextFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// An import of 20,000 pairs, as the pages send it (argument 0: JSON, 1: a word list). One
// commit per row took minutes; the goal is five seconds in the sanitised build.
void BM_ImportTwentyThousandPairs(benchmark::State& state) {
    constexpr std::size_t kPairs = 20'000;
    const bool word_list = state.range(0) == 1;
    wim_dax::test::TempHome home;
    const auto path = home.root() / "pairs.txt";
    wim_dax::test::write_file(path, wim_dax::test::correction_dictionary_lines(kPairs));
    const std::string json = wim_dax::test::correction_export_json(kPairs);
    wim_dax::test::EventRecorder events;
    const std::size_t imported = timed_imports(
        state, home, [&](const auto& store) -> std::expected<std::size_t, std::string> {
            return word_list ? import_word_list(*store, events, path)
                             : commands::corrections::import_corrections({store, &events}, json);
        });
    state.counters["imported"] = static_cast<double>(imported);
    state.counters["goal_ms"] = 5000;
}
BENCHMARK(BM_ImportTwentyThousandPairs)
    ->ArgName("word_list")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace wim_dax::correction_tracker
