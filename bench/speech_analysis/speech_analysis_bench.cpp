// The catalogue built and refreshed against a data folder with five models installed, the
// speech-analysis runtime's fast path, and speaker segments for 1,000 turns and 10,000 words.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/storage/storage_paths.h"
#include "speech_analysis/speech_analysis_catalog.h"
#include "speech_analysis/speech_analysis_model_paths.h"
#include "speech_analysis/speech_analysis_run.h"
#include "speech_analysis/speech_analysis_venv.h"
#include "support/temp_home.h"

namespace wim_dax::speech_analysis {
namespace {

namespace fs = std::filesystem;

// Times three jobs: building the catalogue rows and resolving their paths, asking for the Python
// runtime when it is already in place, and cutting a text into speaker segments. The first two
// share a fixture of placeholder files in a temporary home, written before the timed loop, so they
// measure lookups on disk and not the loading of a model. The third needs no files and works on
// turns and words made up in memory.
void touch(const fs::path& path, std::string_view text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void install_five_models_and_the_runtime() {
    const fs::path data = *core::app_data_dir();
    const fs::path analysis = data / "models" / "speech-analysis";
    touch(analysis / "pyannote-community-1" / "config.yaml");
    touch(analysis / "reverb-diarization-v2" / "config.yaml");
    touch(analysis / "reverb-diarization-v2" / "pytorch_model.bin");
    touch(analysis / "whisper-diarization" / "model.bin");
    touch(analysis / "whisper-diarization" / "config.json");
    for (const char* file : {"model.pt", "config.yaml", "configuration.json"}) {
        touch(analysis / "emotion2vec-plus-large" / file);
    }
    // The fifth model lives in the speech-to-text models folder; the other four are under the
    // speech-analysis folder.
    const fs::path qwen = *core::stt_models_dir() / "MLX" / "mlx-community/Qwen3-ASR-1.7B-8bit";
    touch(qwen / "config.json");
    touch(qwen / "model.safetensors");
    touch(data / "speech-analysis-venv" / "bin" / "python");
    // The marker holds the runtime's own version constant instead of the default "x", so it
    // follows a version change without an edit here.
    touch(data / "speech-analysis-venv" / "speech-analysis.version", kSpeechAnalysisRuntimeVersion);
}

void CatalogBuiltAndRefreshed(benchmark::State& state) {
    test::TempHome home;
    install_five_models_and_the_runtime();
    for (auto _ : state) {
        auto rows = speech_analysis_catalog_rows();
        // Each row is moved into the resolver and its result is put back in the same slot, so the
        // number and order of rows stay as built.
        for (auto& row : rows) {
            row = resolve_speech_analysis_model_paths(std::move(row));
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(CatalogBuiltAndRefreshed)->Unit(benchmark::kMillisecond);

void RuntimeFastPath(benchmark::State& state) {
    test::TempHome home;
    install_five_models_and_the_runtime();
    for (auto _ : state) {
        auto python = ensure_speech_analysis_venv();
        benchmark::DoNotOptimize(python);
    }
}
BENCHMARK(RuntimeFastPath)->Unit(benchmark::kMicrosecond);

void SpeakerSegmentsOfThousandTurns(benchmark::State& state) {
    std::vector<SpeakerTurn> turns;
    for (std::uint64_t i = 0; i < 1000; ++i) {
        // Turn 1 is SPEAKER_01 from 1000 to 1900 ms: a 100 ms gap follows each turn, and i % 3
        // gives neighbouring turns different speakers.
        turns.push_back({.speaker_id = "SPEAKER_0" + std::to_string(i % 3),
                         .start_ms = i * 1000,
                         .end_ms = i * 1000 + 900,
                         .confidence = 0.5f,
                         .source_model_id = "pyannote-community-1"});
    }
    std::string text;
    for (int i = 0; i < 10'000; ++i) {
        // The words carry no times. There are ten of them for each turn on average.
        text += "word" + std::to_string(i) + " ";
    }
    for (auto _ : state) {
        auto segments = speaker_segments_from_turns(turns, text);
        benchmark::DoNotOptimize(segments);
    }
}
BENCHMARK(SpeakerSegmentsOfThousandTurns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::speech_analysis
