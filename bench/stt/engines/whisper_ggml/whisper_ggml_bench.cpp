// Speed of our Whisper inference on tiny- and base-shaped models with random weights: the
// processor's peak rate of fused multiply-adds, the encoder on a 30 s window and one decoder
// step (each stage, each stored type, as a fraction of that peak), a whole transcription of
// 10 s of audio, and the machine's OpenBLAS sgemm rate for comparison. Resident memory is
// measured by bench_whisper_ggml_memory. The figures mean something only from an optimised
// build (CMAKE_BUILD_TYPE=Release); run with --benchmark_repetitions=5 for medians.
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <immintrin.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "stt/engines/cpu_math/blas.h"
#include "stt/engines/cpu_math/gemm.h"
#include "stt/engines/cpu_math/kernels.h"
#include "stt/engines/cpu_math/large_pages.h"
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

namespace kernels = cpu_math::kernels;
namespace gemm = cpu_math::gemm;
namespace blas = cpu_math::blas;
using cpu_math::allocate_large_page_buffer;
using cpu_math::LargePageBuffer;
using cpu_math::Linear;
using cpu_math::TensorType;
using cpu_math::TensorView;
using cpu_math::ThreadPool;
using cpu_math::type_info;
namespace {

test::ModelShape shape_named(int64_t which) {
    return which == 0 ? test::tiny_shape() : test::base_shape();
}

const char* shape_label(int64_t which) {
    return which == 0 ? "tiny" : "base";
}

// Stored types of the catalogue's files.
constexpr TensorType kTypes[] = {TensorType::F16,  TensorType::Q4_1, TensorType::Q5_0,
                                 TensorType::Q5_1, TensorType::Q8_0, TensorType::Q5_K};
constexpr int kTypeCount = static_cast<int>(std::size(kTypes));

// One model at a time stays loaded, so that the benchmarks of one type do not pay for the others.
std::shared_ptr<const Model> model_for(int64_t which, int64_t type = 0) {
    static std::shared_ptr<const Model> model;
    static int64_t loaded = -1;
    const int64_t key = which * kTypeCount + type;
    if (loaded != key) {
        model.reset();
        model = *Model::load(test::cached_model(shape_named(which), {.weight_type = kTypes[type]}));
        loaded = key;
    }
    return model;
}

int all_threads() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Independent fused multiply-adds on registers only: 16 chains, more than the latency of one
// times the units that run them, so nothing waits. Returns a value that depends on every one.
__attribute__((target("avx512f"))) float fma_chains_avx512(int64_t rounds) {
    __m512 acc[16];
    for (int i = 0; i < 16; ++i) {
        acc[i] = _mm512_set1_ps(0.001f * static_cast<float>(i));
    }
    const __m512 a = _mm512_set1_ps(0.999999f);
    const __m512 b = _mm512_set1_ps(1e-7f);
    for (int64_t r = 0; r < rounds; ++r) {
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            acc[i] = _mm512_fmadd_ps(acc[i], a, b);
        }
    }
    __m512 sum = acc[0];
    for (int i = 1; i < 16; ++i) {
        sum = _mm512_add_ps(sum, acc[i]);
    }
    alignas(64) float lanes[16];
    _mm512_store_ps(lanes, sum);
    return lanes[0] + lanes[15];
}

// The same on 256-bit vectors; twelve chains leave registers for the operands.
__attribute__((target("avx2,fma"))) float fma_chains_avx2(int64_t rounds) {
    __m256 acc[12];
    for (int i = 0; i < 12; ++i) {
        acc[i] = _mm256_set1_ps(0.001f * static_cast<float>(i));
    }
    const __m256 a = _mm256_set1_ps(0.999999f);
    const __m256 b = _mm256_set1_ps(1e-7f);
    for (int64_t r = 0; r < rounds; ++r) {
#pragma GCC unroll 12
        for (int i = 0; i < 12; ++i) {
            acc[i] = _mm256_fmadd_ps(acc[i], a, b);
        }
    }
    __m256 sum = acc[0];
    for (int i = 1; i < 12; ++i) {
        sum = _mm256_add_ps(sum, acc[i]);
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, sum);
    return lanes[0] + lanes[7];
}

// Floating-point operations of `rounds` rounds of the widest loop on one thread.
bool wide_vectors() {
    return gemm::family() == gemm::Family::Avx512;
}

double fma_round_flops(int64_t rounds) {
    return wide_vectors() ? rounds * 16.0 * 16.0 * 2.0 : rounds * 12.0 * 8.0 * 2.0;
}

float fma_chains(int64_t rounds) {
    return wide_vectors() ? fma_chains_avx512(rounds) : fma_chains_avx2(rounds);
}

// Every thread of the pool runs the loop at once; returns the seconds the slowest took.
double run_fma_chains(ThreadPool& pool, int64_t rounds) {
    const int threads = pool.size();
    std::atomic<int> started{0};
    std::atomic<float> sink{0.0f};
    const auto start = std::chrono::steady_clock::now();
    pool.run(threads, [&](int) {
        // One task per thread: none starts before every thread holds one.
        started.fetch_add(1);
        while (started.load() < threads) {
        }
        sink.store(fma_chains(rounds), std::memory_order_relaxed);
    });
    benchmark::DoNotOptimize(sink.load());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr int64_t kFmaRounds = 4 << 20;

// GFLOP/s of the FMA loop on every thread of the pool: the best of five. The machine is shared, so
// each benchmark measures it again right after its own runs.
double peak_gflops(ThreadPool& pool) {
    double peak = 0.0;
    for (int i = 0; i < 5; ++i) {
        const double seconds = run_fma_chains(pool, kFmaRounds);
        peak = std::max(peak, fma_round_flops(kFmaRounds) * pool.size() / seconds / 1e9);
    }
    return peak;
}

void BM_PeakFma(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    ThreadPool pool(threads);
    for (auto _ : state) {
        benchmark::DoNotOptimize(run_fma_chains(pool, kFmaRounds));
    }
    state.counters["GFLOP/s"] = benchmark::Counter(fma_round_flops(kFmaRounds) * threads,
                                                   benchmark::Counter::kIsIterationInvariantRate,
                                                   benchmark::Counter::kIs1000);
    state.SetLabel(wide_vectors() ? "AVX-512" : "AVX2");
}
BENCHMARK(BM_PeakFma)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(all_threads())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The rate of `flops` per iteration, the peak rate of the pool's threads and the fraction.
void report_rate(benchmark::State& state, double flops, double seconds, ThreadPool& pool) {
    const double gflops = flops * static_cast<double>(state.iterations()) / seconds / 1e9;
    const double peak = peak_gflops(pool);
    state.counters["GFLOP/s"] = gflops;
    state.counters["peak"] = peak;
    state.counters["of_peak"] = gflops / peak;
}

// Milliseconds per iteration of each stage that took any time.
void report_stages(benchmark::State& state, const StageTimes& times) {
    static const char* const names[kStageCount] = {"conv",  "norms",   "attn_proj",  "attn_scores",
                                                   "mlp",   "crossKV", "cross_proj", "cross_attn",
                                                   "embed", "logits"};
    for (std::size_t i = 0; i < kStageCount; ++i) {
        if (times.spent[i].count() > 0) {
            state.counters[names[i]] =
                std::chrono::duration<double, std::milli>(times.spent[i]).count() /
                static_cast<double>(state.iterations());
        }
    }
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

// Arguments: shape, threads, stored type.
void BM_Encoder30s(benchmark::State& state) {
    const auto model = model_for(state.range(0), state.range(2));
    const int threads = static_cast<int>(state.range(1));
    ThreadPool pool(threads);
    const auto mel = log_mel_spectrogram(test::test_audio(30 * kSampleRate), model->mel_filters(),
                                         model->hparams().n_mels, pool);
    Encoder encoder(*model, pool);
    encoder.run(*mel, 0);  // buffers are allocated on the first run
    StageTimes times;
    encoder.set_stage_times(&times);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        encoder.run(*mel, 0);
        benchmark::DoNotOptimize(encoder.output().data());
    }
    report_rate(state, encoder_flops(model->hparams()), seconds_since(start), pool);
    report_stages(state, times);
    state.SetLabel(fmt::format("{} {}, {}", shape_label(state.range(0)),
                               type_info(kTypes[state.range(2)]).name, gemm::family_name()));
}
BENCHMARK(BM_Encoder30s)
    ->ArgsProduct({{0, 1}, {1, 4, all_threads()}, {0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encoder30s)
    ->ArgsProduct({{1}, {1, 4}, {1, 2, 3, 4, 5}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A quantised type against f16, encoding in turn in one run (the order flips each time), so
// that a host whose speed moves from minute to minute slows both alike: `of_f16` is the median of
// the paired ratios. Arguments: shape, threads, stored type.
void BM_EncoderAgainstF16(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(1));
    ThreadPool pool(threads);
    const std::shared_ptr<const Model> models[] = {model_for(state.range(0)),
                                                   model_for(state.range(0), state.range(2))};
    const auto mel =
        log_mel_spectrogram(test::test_audio(30 * kSampleRate), models[0]->mel_filters(),
                            models[0]->hparams().n_mels, pool);
    Encoder f16(*models[0], pool);
    Encoder typed(*models[1], pool);
    Encoder* const encoders[] = {&f16, &typed};
    for (Encoder* encoder : encoders) {
        encoder->run(*mel, 0);
    }
    std::vector<double> seconds[2];
    std::vector<double> ratios;
    for (auto _ : state) {
        double pair[2];
        for (int turn = 0; turn < 2; ++turn) {
            const auto which = static_cast<std::size_t>((turn + ratios.size()) % 2);
            const auto start = std::chrono::steady_clock::now();
            encoders[which]->run(*mel, 0);
            benchmark::DoNotOptimize(encoders[which]->output().data());
            pair[which] = seconds_since(start);
            seconds[which].push_back(pair[which]);
        }
        ratios.push_back(pair[1] / pair[0]);
    }
    state.counters["f16_ms"] = median(seconds[0]) * 1e3;
    state.counters["type_ms"] = median(seconds[1]) * 1e3;
    state.counters["of_f16"] = median(ratios);
    state.SetLabel(fmt::format("{} {} against f16, {}", shape_label(state.range(0)),
                               type_info(kTypes[state.range(2)]).name, gemm::family_name()));
}
BENCHMARK(BM_EncoderAgainstF16)
    ->ArgsProduct({{1}, {4}, {1, 2, 3, 4, 5}})
    ->Iterations(9)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The cross-attention keys and values of every decoder layer from one encoder output.
void BM_CrossKeysValues(benchmark::State& state) {
    const auto model = model_for(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    ThreadPool pool(threads);
    const std::vector<float> encoded(
        static_cast<std::size_t>(model->hparams().n_audio_ctx) * model->hparams().n_audio_state,
        0.1f);
    Decoder decoder(*model, pool);
    decoder.set_audio(encoded);
    const auto& h = model->hparams();
    const double flops =
        2.0 * 2.0 * h.n_audio_ctx * h.n_text_state * h.n_text_state * h.n_text_layer;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        decoder.set_audio(encoded);
    }
    report_rate(state, flops, seconds_since(start), pool);
    state.SetLabel(shape_label(state.range(0)));
}
BENCHMARK(BM_CrossKeysValues)
    ->ArgsProduct({{0, 1}, {4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

constexpr std::size_t kBandwidthFloats = std::size_t{64} << 20;  // 256 MiB, far past the caches

// Memory to read as a decoder step reads its weights and cross-attention keys: in pages that may
// be 2 MiB, without which the address cache, not the memory, sets the pace.
std::span<const float> bandwidth_data() {
    static const LargePageBuffer<float> data = [] {
        auto floats = allocate_large_page_buffer<float>(kBandwidthFloats);
        std::fill_n(floats.get(), kBandwidthFloats, 1.0f);
        return floats;
    }();
    return {data.get(), kBandwidthFloats};
}

// Reads `data` once on every thread of the pool. Each pass gives each thread another part than
// the pass before (task i goes to thread i), so that no thread finds its part in its own cache.
void read_pass(ThreadPool& pool, std::span<const float> data, int pass) {
    const int threads = pool.size();
    const auto n = static_cast<int64_t>(data.size());
    std::vector<float> sums(static_cast<std::size_t>(threads));
    pool.run(threads, [&](int task) {
        const int part = (task + pass) % threads;
        const int64_t begin = n * part / threads;
        const int64_t end = n * (part + 1) / threads;
        sums[static_cast<std::size_t>(task)] =
            kernels::dot(data.data() + begin, data.data() + begin, end - begin);
    });
    benchmark::DoNotOptimize(sums.data());
}

// GB/s of reading on every thread of the pool: the best of five passes. Like peak_gflops, each
// benchmark measures it again right after its own runs.
double bandwidth_gbps(ThreadPool& pool) {
    const std::span<const float> data = bandwidth_data();
    read_pass(pool, data, 0);
    double best = 0.0;
    for (int pass = 1; pass <= 5; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        read_pass(pool, data, pass);
        best = std::max(
            best, static_cast<double>(data.size() * sizeof(float)) / seconds_since(start) / 1e9);
    }
    return best;
}

// Multiply-adds of one decoder step of `rows` rows at position `position`, two operations each.
double decoder_step_flops(const Hparams& h, int rows, int position) {
    const double d = h.n_text_state;
    const double layer = 2.0 * d * d * 6.0 + 2.0 * d * 4.0 * d * 2.0 +
                         2.0 * 2.0 * d * (position + 1) + 2.0 * 2.0 * d * h.n_audio_ctx;
    return rows * (layer * h.n_text_layer + 2.0 * d * h.n_vocab);
}

// Bytes one decoder step must read: every weight once, the token embedding for the logits,
// the cross-attention keys and values, and each slot's cached keys and values.
double decoder_step_bytes(const Model& model, int slots, int position) {
    const auto& h = model.hparams();
    const auto weight = [](const Linear& l) {
        return static_cast<double>(l.weight.rows()) * static_cast<double>(l.weight.row_bytes());
    };
    double bytes = static_cast<double>(model.decoder().token_embedding.rows()) *
                   static_cast<double>(model.decoder().token_embedding.row_bytes());
    for (const auto& layer : model.decoder().layers) {
        for (const Attention* a : {&layer.attention, &layer.cross_attention}) {
            bytes += weight(a->query) + weight(a->key) + weight(a->value) + weight(a->out);
        }
        bytes += weight(layer.mlp_in) + weight(layer.mlp_out);
    }
    // The cross-attention's key and value weights are used by set_audio, not by a step.
    for (const auto& layer : model.decoder().layers) {
        bytes -= weight(layer.cross_attention.key) + weight(layer.cross_attention.value);
    }
    const double state = h.n_text_state * sizeof(float) * h.n_text_layer * 2.0;
    return bytes + state * h.n_audio_ctx + state * slots * (position + 1);
}

// A decoder on a 10 s window whose 40-token prompt, run in slot 0, is copied to every slot,
// and the step of one row per slot at position 40 after it, run once.
struct DecoderStep {
    DecoderStep(const Model& model, ThreadPool& pool, int beams) : decoder(model, pool) {
        const auto mel = log_mel_spectrogram(test::test_audio(10 * kSampleRate),
                                             model.mel_filters(), model.hparams().n_mels, pool);
        Encoder encoder(model, pool);
        encoder.run(*mel, 0);
        decoder.set_slots(beams);
        decoder.set_audio(encoder.output());
        std::vector<DecoderInput> prompt;
        for (int i = 0; i < kPosition; ++i) {
            prompt.push_back({300 + i, i, 0, i == kPosition - 1});
        }
        decoder.run(prompt, logits);
        const std::vector<int> sources(static_cast<std::size_t>(beams), 0);
        decoder.reorder(sources, kPosition);
        for (int j = 0; j < beams; ++j) {
            rows.push_back({400 + j, kPosition, j, true});
        }
        run();
    }
    void run() {
        decoder.run(rows, logits);
        benchmark::DoNotOptimize(logits.data());
    }

    static constexpr int kPosition = 40;
    Decoder decoder;
    std::vector<DecoderInput> rows;
    std::vector<float> logits;
};

// One token for each of `beams` slots at position 40, after a prompt of 40 tokens.
// Arguments: shape, threads, beams, stored type.
void BM_DecoderStep(benchmark::State& state) {
    const auto model = model_for(state.range(0), state.range(3));
    const int threads = static_cast<int>(state.range(1));
    const int beams = static_cast<int>(state.range(2));
    ThreadPool pool(threads);
    DecoderStep step(*model, pool, beams);
    StageTimes times;
    step.decoder.set_stage_times(&times);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        step.run();
    }
    const double seconds = seconds_since(start);
    report_rate(state, decoder_step_flops(model->hparams(), beams, DecoderStep::kPosition), seconds,
                pool);
    const double bytes = decoder_step_bytes(*model, beams, DecoderStep::kPosition);
    const double gbps = bytes * static_cast<double>(state.iterations()) / seconds / 1e9;
    const double bandwidth = bandwidth_gbps(pool);
    state.counters["MiB/step"] = bytes / 1048576.0;
    state.counters["GB/s"] = gbps;
    state.counters["bandwidth"] = bandwidth;
    state.counters["of_bandwidth"] = gbps / bandwidth;
    report_stages(state, times);
    state.SetLabel(fmt::format("{} {}, {} slot(s), {}", shape_label(state.range(0)),
                               type_info(kTypes[state.range(3)]).name, beams, gemm::family_name()));
}
BENCHMARK(BM_DecoderStep)
    ->ArgsProduct({{0, 1}, {1, 4}, {1, 5}, {0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderStep)
    ->ArgsProduct({{1}, {1, 4}, {1, 5}, {1, 2, 3, 4, 5}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Each step followed by about a millisecond of the FMA loop on the same threads: `of_peak` is the
// median of each step's rate over that of the loop beside it. A host whose speed moves by half
// from one minute to the next slows both alike, where a peak taken once after the steps may
// find another minute. Arguments as BM_DecoderStep.
void BM_DecoderStepAgainstPeak(benchmark::State& state) {
    constexpr int64_t kBurstRounds = kFmaRounds / 32;
    const auto model = model_for(state.range(0), state.range(3));
    const int threads = static_cast<int>(state.range(1));
    const int beams = static_cast<int>(state.range(2));
    ThreadPool pool(threads);
    DecoderStep step(*model, pool, beams);
    const double flops = decoder_step_flops(model->hparams(), beams, DecoderStep::kPosition);
    std::vector<double> step_seconds;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step.run();
        const double seconds = seconds_since(start);
        const double burst = run_fma_chains(pool, kBurstRounds);
        state.SetIterationTime(seconds);
        step_seconds.push_back(seconds);
        ratios.push_back(flops / seconds / (fma_round_flops(kBurstRounds) * threads / burst));
    }
    state.counters["step_ms"] = median(step_seconds) * 1e3;
    state.counters["of_peak"] = median(ratios);
    state.SetLabel(fmt::format("{} {}, {} slot(s), against the FMA loop",
                               shape_label(state.range(0)), type_info(kTypes[state.range(3)]).name,
                               beams));
}
BENCHMARK(BM_DecoderStepAgainstPeak)
    ->ArgsProduct({{1}, {1, 4}, {5}, {0, 1, 2, 3, 4, 5}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The memory bandwidth of this machine for reading, in GB/s at a thread count: the ceiling of a
// decoder step that is not compute-bound.
void BM_ReadBandwidth(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    ThreadPool pool(threads);
    const std::span<const float> data = bandwidth_data();
    int pass = 0;
    for (auto _ : state) {
        read_pass(pool, data, pass++);
    }
    state.counters["GB/s"] = benchmark::Counter(static_cast<double>(data.size() * sizeof(float)),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ReadBandwidth)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// One thread's rate of the row kernel on a matrix of 128 Ki weights that stays in its cache, for
// 1 and 5 input rows: what the kernel reaches when memory does not set the pace, and what the
// end of each row costs it at the widths of the decoder's layers.
// Arguments: stored type, input rows, row width.
void BM_DotRowsHot(benchmark::State& state) {
    const TensorType type = kTypes[state.range(0)];
    const int m = static_cast<int>(state.range(1));
    const int64_t kWidth = state.range(2);
    const int64_t kRows = (int64_t{1} << 17) / kWidth;
    std::vector<float> values(kRows * kWidth);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.5f;
    }
    std::vector<std::byte> stored = test::quantize(type, values);
    // The kernel asks for the rows some kilobytes on, which a model's tensors have after them.
    stored.resize(stored.size() + 16384);
    const TensorView w{.type = type, .ne = {kWidth, kRows, 1, 1}, .data = stored.data()};
    const std::vector<float> x(static_cast<std::size_t>(m * kWidth), 0.25f);
    std::vector<float> y(static_cast<std::size_t>(m * kRows));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        kernels::dot_rows(w, 0, kRows, x.data(), m, kWidth, y.data(), kRows, false);
        benchmark::DoNotOptimize(y.data());
    }
    const double seconds = seconds_since(start);
    ThreadPool one(1);
    report_rate(state, 2.0 * m * kRows * kWidth, seconds, one);
    state.SetLabel(std::string(type_info(type).name));
}
BENCHMARK(BM_DotRowsHot)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 5}, {512, 2048}});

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
    float loudness(int frame) const override { return real_.loudness(frame); }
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

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
