// Speed of our Whisper inference on tiny- and base-shaped models with random weights: the
// encoder on a 30 s window, one decoder step, a whole transcription of 10 s of audio, the
// machine's OpenBLAS sgemm rate for comparison, and resident memory against the file's size.
// The figures mean something only from an optimised build (CMAKE_BUILD_TYPE=Release).
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "stt/engines/whisper_ggml/blas.h"
#include "stt/engines/whisper_ggml/decoder.h"
#include "stt/engines/whisper_ggml/encoder.h"
#include "stt/engines/whisper_ggml/log_mel.h"
#include "stt/engines/whisper_ggml/model.h"
#include "stt/engines/whisper_ggml/model_decoding.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "stt/engines/whisper_ggml/reference_fixture.h"
#include "stt/engines/whisper_ggml/transcriber.h"
#include "stt/engines/whisper_ggml/whisper_ggml.h"

namespace wim_dax::stt::engines::whisper_ggml {
namespace {

test::ModelShape shape_named(int64_t which) {
    return which == 0 ? test::tiny_shape() : test::base_shape();
}

const char* shape_label(int64_t which) {
    return which == 0 ? "tiny" : "base";
}

// Stored types of the catalogue's files.
constexpr TensorType kTypes[] = {TensorType::F16, TensorType::Q4_1, TensorType::Q5_0,
                                 TensorType::Q5_K};

std::shared_ptr<const Model> model_for(int64_t which, int64_t type = 0) {
    static std::shared_ptr<const Model> models[2][4];
    auto& model = models[which][type];
    if (!model) {
        model = *Model::load(test::cached_model(shape_named(which), {.weight_type = kTypes[type]}));
    }
    return model;
}

// Multiply-adds of the encoder on one window, counted as two operations each.
double encoder_flops(const Hparams& h) {
    const double n = h.n_audio_ctx;
    const double d = h.n_audio_state;
    const double conv = 2.0 * n * d * 3.0 * h.n_mels * 2.0 + 2.0 * n * d * 3.0 * d;
    const double layer =
        2.0 * n * d * d * 4.0 + 2.0 * n * d * 4.0 * d * 2.0 + 2.0 * n * n * d * 2.0;
    return conv + layer * h.n_audio_layer;
}

long resident_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return 0;
}

void BM_OpenblasSgemm(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int64_t m = 1500, n = 2048, k = 512;
    std::vector<float> a(static_cast<std::size_t>(m * k), 0.5f),
        b(static_cast<std::size_t>(n * k), 0.25f), c(static_cast<std::size_t>(m * n));
    blas::set_threads(threads);
    for (auto _ : state) {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, n, k, 1.0f, a.data(), k, b.data(),
                    k, 0.0f, c.data(), n);
        benchmark::DoNotOptimize(c.data());
    }
    blas::set_threads(1);
    state.counters["GFLOP/s"] =
        benchmark::Counter(2.0 * m * n * k, benchmark::Counter::kIsIterationInvariantRate,
                           benchmark::Counter::kIs1000);
    state.SetLabel("1500x2048x512, OpenBLAS threads");
}
BENCHMARK(BM_OpenblasSgemm)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Encoder30s(benchmark::State& state) {
    const auto model = model_for(state.range(0));
    ThreadPool pool(static_cast<int>(state.range(1)));
    const auto mel = log_mel_spectrogram(test::test_audio(30 * kSampleRate), model->mel_filters(),
                                         model->hparams().n_mels, pool);
    Encoder encoder(*model, pool);
    encoder.run(*mel, 0);  // buffers are allocated on the first run
    for (auto _ : state) {
        encoder.run(*mel, 0);
        benchmark::DoNotOptimize(encoder.output().data());
    }
    state.counters["GFLOP/s"] = benchmark::Counter(encoder_flops(model->hparams()),
                                                   benchmark::Counter::kIsIterationInvariantRate,
                                                   benchmark::Counter::kIs1000);
    state.SetLabel(shape_label(state.range(0)));
}
BENCHMARK(BM_Encoder30s)
    ->ArgsProduct({{0, 1}, {1, 2, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One token for each of `beams` slots at position 40, after a prompt of 40 tokens.
void BM_DecoderStep(benchmark::State& state) {
    const auto model = model_for(state.range(0), state.range(3));
    const int beams = static_cast<int>(state.range(2));
    ThreadPool pool(static_cast<int>(state.range(1)));
    const auto mel = log_mel_spectrogram(test::test_audio(10 * kSampleRate), model->mel_filters(),
                                         model->hparams().n_mels, pool);
    Encoder encoder(*model, pool);
    encoder.run(*mel, 0);
    Decoder decoder(*model, pool);
    decoder.set_slots(beams);
    decoder.set_audio(encoder.output());
    std::vector<DecoderInput> prompt;
    for (int i = 0; i < 40; ++i) {
        prompt.push_back({300 + i, i, 0, i == 39});
    }
    std::vector<float> logits;
    decoder.run(prompt, logits);
    std::vector<int> sources(static_cast<std::size_t>(beams), 0);
    decoder.reorder(sources, 40);
    std::vector<DecoderInput> step;
    for (int j = 0; j < beams; ++j) {
        step.push_back({400 + j, 40, j, true});
    }
    for (auto _ : state) {
        decoder.run(step, logits);
        benchmark::DoNotOptimize(logits.data());
    }
    state.SetLabel(fmt::format("{} {}, {} slot(s)", shape_label(state.range(0)),
                               type_info(kTypes[state.range(3)]).name, beams));
}
BENCHMARK(BM_DecoderStep)
    ->ArgsProduct({{0, 1}, {1, 2, 4}, {1, 3}, {0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderStep)
    ->ArgsProduct({{1}, {4}, {3}, {1, 2, 3}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Seconds of computing per second of audio.
double real_time_factor(std::chrono::steady_clock::time_point start, int64_t iterations,
                        double audio_seconds) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / static_cast<double>(iterations) / audio_seconds;
}

FullParams engine_params(int threads) {
    auto params = default_full_params(SamplingStrategy::BeamSearch);
    params.beam_size = 3;
    params.n_threads = threads;
    params.language = std::nullopt;
    params.suppress_nst = true;
    params.no_speech_thold = 0.2f;
    return params;
}

// The real model's work with the token choices of ordinary speech: random weights would decode
// noise until every window gives up at every temperature. Each step still runs the decoder; only
// the logits are steered towards 60 words with timestamps, as 10 s of dictation gives.
class SpeechLikeDecoding final : public DecodingModel {
public:
    SpeechLikeDecoding(const Model& model, const LogMel& mel, ThreadPool& pool)
        : real_(model, mel, pool), vocab_(model.vocabulary()) {}

    const Vocabulary& vocabulary() const override { return vocab_; }
    int n_audio_ctx() const override { return real_.n_audio_ctx(); }
    int n_text_ctx() const override { return real_.n_text_ctx(); }
    void set_slots(int n) override {
        real_.set_slots(n);
        lengths_.assign(static_cast<std::size_t>(n), 0);
    }
    std::expected<void, RunError> encode(int seek) override { return real_.encode(seek); }
    std::expected<void, RunError> prompt(std::span<const Token> tokens, int sot_index,
                                         std::vector<float>& last,
                                         std::vector<float>& at_sot) override {
        auto ran = real_.prompt(tokens, sot_index, last, at_sot);
        std::fill(lengths_.begin(), lengths_.end(), 0);
        steer(last.data(), 0);
        return ran;
    }
    void reorder(std::span<const int> sources, int length) override {
        real_.reorder(sources, length);
    }
    std::expected<void, RunError> step(std::span<const SlotToken> tokens, int position,
                                       std::vector<float>& logits) override {
        auto ran = real_.step(tokens, position, logits);
        for (std::size_t r = 0; r < tokens.size(); ++r) {
            auto& length = lengths_[static_cast<std::size_t>(tokens[r].slot)];
            ++length;
            steer(logits.data() + r * static_cast<std::size_t>(vocab_.size()), length);
        }
        return ran;
    }

private:
    Token planned(int i) const {
        const auto& s = vocab_.special();
        if (i == 0)
            return s.timestamp_begin;
        if (i <= 30)
            return 300 + i;
        if (i == 31 || i == 32)
            return s.timestamp_begin + 250;
        if (i <= 62)
            return 400 + i;
        if (i == 63)
            return s.timestamp_begin + 490;
        return s.eot;
    }
    void steer(float* row, int i) const {
        for (Token t = 0; t < vocab_.size(); ++t) {
            row[t] *= 0.1f;
        }
        row[planned(i)] += 12.0f;
    }

    ModelDecoding real_;
    const Vocabulary& vocab_;
    std::vector<int> lengths_;
};

void BM_Transcribe10s(benchmark::State& state) {
    const auto model = model_for(state.range(0));
    const auto audio = test::test_audio(10 * kSampleRate);
    const auto params = engine_params(static_cast<int>(state.range(1)));
    std::size_t segments = 0;
    const auto start = std::chrono::steady_clock::now();
    // What State::full does, with the steered logits.
    ThreadPool pool(params.n_threads);
    LogMel mel;
    SpeechLikeDecoding decoding(*model, mel, pool);
    for (auto _ : state) {
        mel = *log_mel_spectrogram(audio, model->mel_filters(), model->hparams().n_mels, pool);
        const auto result = transcribe(decoding, mel.n_len_org, params);
        segments = result ? result->size() : 0;
    }
    state.counters["RTF"] = real_time_factor(start, state.iterations(), 10.0);
    state.counters["segments"] = static_cast<double>(segments);
    state.SetLabel(fmt::format("{}, speech-like decoding", shape_label(state.range(0))));
}
BENCHMARK(BM_Transcribe10s)
    ->Args({1, 4})
    ->Args({0, 4})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The same through State::full, where random weights decode to the limit at every temperature:
// the worst case of a window that never ends its text.
void BM_Transcribe10sRandomWeights(benchmark::State& state) {
    const auto model = model_for(state.range(0));
    const auto audio = test::test_audio(10 * kSampleRate);
    State whisper(model);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            whisper.full(engine_params(static_cast<int>(state.range(1))), audio));
    }
    state.counters["RTF"] = real_time_factor(start, state.iterations(), 10.0);
    state.SetLabel(shape_label(state.range(0)));
}
BENCHMARK(BM_Transcribe10sRandomWeights)
    ->Args({1, 4})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Resident memory added by loading the model and by a transcription, against the file's size.
void BM_ResidentMemory(benchmark::State& state) {
    const auto path =
        test::cached_model(shape_named(state.range(0)), {.weight_type = TensorType::F16});
    const double file_mib = static_cast<double>(std::filesystem::file_size(path)) / 1048576.0;
    double loaded_mib = 0.0;
    double peak_mib = 0.0;
    for (auto _ : state) {
        const long before = resident_kib("VmRSS:");
        auto model = Model::load(path);
        const long after_load = resident_kib("VmRSS:");
        auto params = default_full_params(SamplingStrategy::BeamSearch);
        params.beam_size = 3;
        params.language = "en";
        State whisper(*model);
        benchmark::DoNotOptimize(whisper.full(params, test::test_audio(10 * kSampleRate)));
        loaded_mib = static_cast<double>(after_load - before) / 1024.0;
        peak_mib = static_cast<double>(resident_kib("VmHWM:") - before) / 1024.0;
    }
    state.counters["file_MiB"] = file_mib;
    state.counters["load_MiB"] = loaded_mib;
    state.counters["load_ratio"] = loaded_mib / file_mib;
    state.counters["peak_MiB"] = peak_mib;
    state.SetLabel(shape_label(state.range(0)));
}
BENCHMARK(BM_ResidentMemory)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
