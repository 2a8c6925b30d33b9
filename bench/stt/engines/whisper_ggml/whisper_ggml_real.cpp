// One transcription of a 16 kHz mono WAV file with our Whisper on a real ggml model file, for
// scripts/bench-whisper-real.sh: greedy at temperature 0 without fallback, language "en", with
// timestamps, as whisper.cpp and faster-whisper are run beside it. With MODE "program", as the
// program's built-in recogniser runs it instead (see WhisperEngine): beam search of 3 with
// temperature fallback, each window without the text before it, on 8-bit matrices. Prints the text
// and its segments (times in hundredths of a second), the seconds of State::full alone (the model
// already loaded) and the process's peak resident memory as JSON.
//
//     bench_whisper_ggml_real MODEL WAV [THREADS] [MODE]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_samples.h"
#include "bench/stt/engines/run_report.h"
#include "stt/engines/whisper_ggml/whisper_ggml.h"

namespace {

using wim_dax::bench::fail;
using wim_dax::bench::peak_rss_mib;
using namespace wim_dax::stt::engines::whisper_ggml;

constexpr std::uint32_t kSampleRate = 16000;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5)
        return fail("Usage: bench_whisper_ggml_real MODEL WAV [THREADS] [MODE]");
    const bool program = argc == 5 && std::string(argv[4]) == "program";
    auto wav = wim_dax::audio_toolkit::read_wav_file_samples(argv[2]);
    if (!wav)
        return fail(wav.error());
    if (wav->sample_rate != kSampleRate)
        return fail(fmt::format("{} is not sampled at 16 kHz.", argv[2]));
    ReadOptions read;
    if (program)
        read.matrices_as = TensorType::Q8_0;
    auto model = Model::load(argv[1], read);
    if (!model)
        return fail(model.error());

    auto params =
        default_full_params(program ? SamplingStrategy::BeamSearch : SamplingStrategy::Greedy);
    params.n_threads = argc >= 4 ? std::stoi(argv[3]) : 4;
    params.language = "en";
    if (program) {
        params.beam_size = 3;
        params.condition_on_previous_text = false;
        params.redecode_sparse_segments = true;
        params.fit_segments_to_speech = true;
        params.mark_undecoded_windows = true;
    } else {
        params.temperature_inc = 0.0f;
    }
    State state(*model);
    const auto started = std::chrono::steady_clock::now();
    auto segments = state.full(params, wav->samples);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (!segments)
        return fail(segments.error().message);

    std::string text;
    auto listed = nlohmann::json::array();
    for (const auto& segment : *segments) {
        text += segment.text;
        listed.push_back({{"t0", segment.t0}, {"t1", segment.t1}, {"text", segment.text}});
    }
    const nlohmann::json out{{"text", text},
                             {"segments", listed},
                             {"seconds", took.count()},
                             {"max_rss_mib", peak_rss_mib()}};
    fmt::print("{}\n", out.dump());
    return 0;
}
