// One transcription of a 16 kHz mono WAV file with our Parakeet TDT engine on the file made from
// NVIDIA's checkpoint, for scripts/bench-parakeet.sh. Prints the text, the seconds of transcribe
// alone (the model already loaded; features, encoder and decoding) and the process's peak
// resident memory as JSON. The engine runs on four threads.
//
//     bench_parakeet_tdt_real MODEL WAV
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_samples.h"
#include "bench/stt/engines/run_report.h"
#include "stt/engines/parakeet_tdt/engine.h"

namespace {

using wim_dax::bench::fail;
using wim_dax::bench::peak_rss_mib;
using wim_dax::stt::engines::parakeet_tdt::ParakeetTdtEngine;

constexpr std::uint32_t kSampleRate = 16000;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return fail("Usage: bench_parakeet_tdt_real MODEL WAV");
    auto wav = wim_dax::audio_toolkit::read_wav_file_samples(argv[2]);
    if (!wav)
        return fail(wav.error());
    if (wav->sample_rate != kSampleRate)
        return fail(fmt::format("{} is not sampled at 16 kHz.", argv[2]));
    auto engine = ParakeetTdtEngine::load(argv[1]);
    if (!engine)
        return fail(engine.error().message());

    const auto started = std::chrono::steady_clock::now();
    auto result = engine->transcribe(wav->samples);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (!result)
        return fail(result.error().message());
    const nlohmann::json out{
        {"text", result->text}, {"seconds", took.count()}, {"max_rss_mib", peak_rss_mib()}};
    fmt::print("{}\n", out.dump());
    return 0;
}
