// One creative-audio catalogue build with every model installed (it runs on every lookup), and
// unpacking a 200 MB runtime archive of 3,000 files.
#include <filesystem>
#include <random>

#include <benchmark/benchmark.h>

#include "core/storage/storage_paths.h"
#include "models/tar_builder.h"
#include "settings/settings_copy.h"
#include "story_studio/creative_audio/creative_audio_catalog.h"
#include "story_studio/creative_audio/creative_audio_runtime_archive.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "tts/runtime_location.h"

namespace {

namespace fs = std::filesystem;
using namespace wim_dax;
using namespace wim_dax::story_studio::creative_audio;

// Times the catalogue build over a complete set of installed models, and the unpacking of a large
// runtime archive. The catalogue bench first fills a temporary home with one-byte files at the
// places where weights, scripts and the Python runtime are expected. The archive bench builds its
// own tar.gz in its home before the clock starts, so only the extraction is timed.
void install_everything() {
    const auto root = *core::creative_audio_models_dir();
    for (const auto mode :
         {story_studio::StorySoundMode::Sfx, story_studio::StorySoundMode::Music}) {
        for (const auto file : stable_audio3_weight_files(mode)) {
            test::write_file(root / "runtime/stable-audio-3-mlx" / file, "x");
        }
    }
    test::write_file(tts::speech_runtime_dir() / "speech-runtime/.venv/bin/python", "x");
    test::write_file(*hf_creative_script_path(), "x");
    for (const char* id : {"musicgen-small", "audioldm2", "audioldm2-music"}) {
        // The names come from the model's own spec, so a file added to that list is also created
        // here.
        for (const auto file : hf_creative_spec(id)->required_files) {
            test::write_file(root / id / file, "x");
        }
    }
}

void BM_CatalogBuildAllInstalled(benchmark::State& state) {
    test::TempHome home;
    install_everything();
    const settings::SettingsCopy settings;
    for (auto _ : state) {
        auto catalog = build_creative_audio_model_catalog(*settings);
        benchmark::DoNotOptimize(catalog);
        // The check guards the fixture: if the fifth model is not seen as installed, the bench
        // would be timing a different case.
        if (!catalog || !catalog->models[4].installed) {
            state.SkipWithError("the catalogue did not see the installed models");
        }
    }
}
BENCHMARK(BM_CatalogBuildAllInstalled)->Unit(benchmark::kMicrosecond);

void BM_ExtractRuntimeArchive(benchmark::State& state) {
    test::TempHome home;
    constexpr std::size_t kFiles = 3000;
    // The division rounds down: 209,715,200 / 3,000 gives 69,905 bytes per file, 209,715,000 in
    // all.
    constexpr std::size_t kFileBytes = 200ull * 1024 * 1024 / kFiles;
    // The fixed seed gives the same archive contents in every run.
    std::mt19937_64 random(11);
    std::vector<models::testing::TarEntry> entries;
    for (std::size_t i = 0; i < kFiles; ++i) {
        std::string data(kFileBytes, '\0');
        for (auto& c : data) {
            // Random bytes hardly compress, so the archive stays about as large as its contents;
            // the zeros the string starts with would shrink to almost nothing.
            c = static_cast<char>(random());
        }
        // A hundred files share a folder, which makes 30 folders: file 2999 becomes part29/f2999.
        entries.push_back({.path = "stable-audio-3-mlx/lib/part" + std::to_string(i / 100) + "/f" +
                                   std::to_string(i),
                           .data = std::move(data)});
    }
    const fs::path archive = home.root() / "runtime.tar.gz";
    models::testing::write_tar_gz(archive, entries);
    // Frees the 200 MB of file contents, which are now in the archive, before the timed rounds.
    entries.clear();
    for (auto _ : state) {
        auto extracted = extract_creative_audio_runtime_archive(archive, home.root() / "staging");
        if (!extracted) {
            state.SkipWithError(extracted.error().c_str());
        }
    }
}
BENCHMARK(BM_ExtractRuntimeArchive)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
