// Where our Parakeet TDT engine's time goes on one recording: the features, the encoder and the
// decoding timed apart, each the median of several runs on a pool of four threads (the model
// loaded once, one run first to warm the caches), as JSON. Under `perf record` the runs are what
// is sampled rather than the loading.
//
//     bench_parakeet_tdt_stages MODEL WAV [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_samples.h"
#include "bench/stt/engines/run_report.h"
#include "stt/engines/parakeet_tdt/decoder.h"
#include "stt/engines/parakeet_tdt/encoder.h"
#include "stt/engines/parakeet_tdt/features.h"
#include "stt/engines/parakeet_tdt/model_file.h"
#include "stt/engines/parakeet_tdt/tokens.h"
#include "stt/engines/parakeet_tdt/weights.h"

namespace {

namespace parakeet = wim_dax::stt::engines::parakeet_tdt;
using wim_dax::bench::fail;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 4;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        return fail("Usage: bench_parakeet_tdt_stages MODEL WAV [RUNS]");
    }
    const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : 5;
    auto wav = wim_dax::audio_toolkit::read_wav_file_samples(argv[2]);
    if (!wav) {
        return fail(wav.error());
    }
    auto file = parakeet::ModelFile::open(argv[1]);
    if (!file) {
        return fail(file.error());
    }
    auto weights = parakeet::load_weights(*file);
    if (!weights) {
        return fail(weights.error());
    }
    const parakeet::Tokens tokens(file->pieces());
    wim_dax::stt::engines::cpu_math::ThreadPool pool(kThreads);

    std::vector<double> features_s, encoder_s, decoder_s;
    std::string text;
    for (int run = 0; run <= runs; ++run) {
        auto start = Clock::now();
        const auto features = parakeet::log_mel(wav->samples);
        if (!features) {
            return fail(features.error());
        }
        const double f = seconds_since(start);
        start = Clock::now();
        const auto encoded = parakeet::encode(**weights, *features,
                                              parakeet::valid_frames(wav->samples.size()), pool);
        const double e = seconds_since(start);
        start = Clock::now();
        const auto steps = parakeet::decode(**weights, encoded, pool);
        const double d = seconds_since(start);
        text = tokens.text(steps.tokens);
        if (run > 0) {
            features_s.push_back(f);
            encoder_s.push_back(e);
            decoder_s.push_back(d);
        }
    }
    const nlohmann::json out{{"features_s", median(features_s)},
                             {"encoder_s", median(encoder_s)},
                             {"decoder_s", median(decoder_s)},
                             {"text", text}};
    fmt::print("{}\n", out.dump());
    return 0;
}
