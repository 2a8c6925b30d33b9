// The mlx-audio environment check that runs before every MLX speech request (a current,
// patched environment is reused) and one patch pass over the seven package files.
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "support/temp_home.h"
#include "tts/sidecar/mlx_audio_package_patches.h"
#include "tts/sidecar/mlx_audio_venv.h"

namespace {

namespace fs = std::filesystem;
using namespace wim_dax;

fs::path make_site(const fs::path& venv) {
    const auto site = venv / "lib" / "python3.11" / "site-packages";
    fs::create_directories(site);
    fs::copy(WIM_DAX_MLX_AUDIO_PACKAGE, site, fs::copy_options::recursive);
    return site;
}

void BM_VenvReuse(benchmark::State& state) {
    test::TempHome home;
    const auto venv = home.data_dir() / "com.tavrolin.wimdax" / "mlx-audio-venv";
    make_site(venv);
    fs::create_directories(venv / "bin");
    std::ofstream(venv / "bin" / "python") << "";
    std::ofstream(venv / "mlx-audio.version") << tts::sidecar::kMlxAudioRuntimeSpec;
    if (!tts::sidecar::ensure_mlx_audio_venv(nullptr)) {
        state.SkipWithError("the environment was not reused");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(tts::sidecar::ensure_mlx_audio_venv(nullptr));
    }
}
BENCHMARK(BM_VenvReuse)->Unit(benchmark::kMillisecond);

// The first pass, which rewrites every file.
void BM_PatchPassUpstream(benchmark::State& state) {
    test::TempHome home;
    const auto pristine = make_site(home.root() / "pristine");
    const auto site = home.root() / "site";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(site);
        fs::copy(pristine, site, fs::copy_options::recursive);
        state.ResumeTiming();
        benchmark::DoNotOptimize(tts::sidecar::patch_mlx_audio_package(site));
    }
}
BENCHMARK(BM_PatchPassUpstream)->Unit(benchmark::kMillisecond);

// Every later pass, which finds the markers and writes nothing.
void BM_PatchPassPatched(benchmark::State& state) {
    test::TempHome home;
    const auto site = make_site(home.root() / "site");
    (void)tts::sidecar::patch_mlx_audio_package(site);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tts::sidecar::patch_mlx_audio_package(site));
    }
}
BENCHMARK(BM_PatchPassPatched)->Unit(benchmark::kMillisecond);

}  // namespace
