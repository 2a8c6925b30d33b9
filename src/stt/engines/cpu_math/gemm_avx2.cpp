// The AVX2 kernel of our matrix product; this file is compiled with AVX2, FMA and F16C. Each
// value of C is summed over k in order with one fused multiply-add a step, as the AVX-512
// kernel sums it, so both forms give the same bits.
#include <immintrin.h>

#include <algorithm>
#include <vector>

#include "stt/engines/cpu_math/avx2_math.h"
#include "stt/engines/cpu_math/gemm_kernels.h"

namespace wim_dax::stt::engines::cpu_math::gemm {

namespace {

constexpr int kRows = 6;             // rows of C per tile: 12 accumulators, two of B, one of A
constexpr int64_t kHalfVector = 16;  // columns of a tile of two vectors, half a panel
// Steps of k per block of A: the block of a panel must stay in the first-level cache beside
// a tile of A, and f32 panels take twice the bytes.
template <bool kHalf>
constexpr int64_t kDepth = kHalf ? 256 : 128;
// Rows per block of A, which stays in the second-level cache while all of B streams past it:
// with half the depth, f32 panels take twice the rows, so that they stream no more bytes.
template <bool kHalf>
constexpr int64_t kBlockRows = kHalf ? 144 : 288;

// Lanes [0, count) of a vector of 8 columns.
__m256i lane_mask(int64_t count) {
    const auto lanes = static_cast<int>(std::clamp<int64_t>(count, 0, 8));
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The columns of one tile that exist: V vectors, the last ones perhaps in part.
template <int V>
struct Columns {
    __m256i mask[V];
    bool full[V];

    explicit Columns(int64_t cols) {
        for (int v = 0; v < V; ++v) {
            full[v] = cols >= 8 * (v + 1);
            mask[v] = lane_mask(cols - 8 * v);
        }
    }
    __m256 load(const float* p, int v) const {
        return full[v] ? _mm256_loadu_ps(p) : _mm256_maskload_ps(p, mask[v]);
    }
    void store(float* p, int v, __m256 x) const {
        if (full[v]) {
            _mm256_storeu_ps(p, x);
        } else {
            _mm256_maskstore_ps(p, mask[v], x);
        }
    }
};

// What a tile does besides its sums.
struct TileJob {
    int rows;      // of the M rows of C, those that exist
    int64_t cols;  // of the tile's 8 V columns, those that exist
    bool load;     // C is added to
    const float* bias;
    bool gelu;
    bool stream;  // B comes from memory once: fetch it ahead
};

// M rows by 8 V columns of C over `depth` steps. A is a packed panel (depth x kRows) or, with
// `kPacked` false, rows `lda` apart; B is a panel from the tile's first column, its steps
// kPanelWidth apart, of f32 or (with `kHalf`) f16 values converted here.
template <int M, int V, bool kPacked, bool kHalf>
void tile(const float* a, int64_t lda, const void* b, int64_t depth, float* c, int64_t ldc,
          const TileJob& job) {
    const Columns<V> columns(job.cols);
    __m256 acc[M][V];
#pragma GCC unroll 8
    for (int i = 0; i < M; ++i) {
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v) {
            acc[i][v] = job.load && i < job.rows ? columns.load(c + i * ldc + 8 * v, v)
                                                 : _mm256_setzero_ps();
        }
    }
    const float* row[M];
    for (int i = 0; i < M; ++i) {
        row[i] = a + std::min(i, job.rows - 1) * lda;
    }
    // A panel is one stream, read 8 KiB ahead of its use, past the hardware's prefetching.
    constexpr int64_t kAhead = 8192;
    constexpr int64_t kStepBytes = kPanelWidth * (kHalf ? 2 : 4);
    const auto* bytes = static_cast<const char*>(b);
    for (int64_t t = 0; t < depth; ++t) {
        const char* at = bytes + t * kStepBytes;
        if (job.stream) {
            _mm_prefetch(at + kAhead, _MM_HINT_T0);
            if constexpr (!kHalf) {
                _mm_prefetch(at + kAhead + 64, _MM_HINT_T0);
            }
        }
        __m256 w[V];
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v) {
            if constexpr (kHalf) {
                w[v] = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at) + v));
            } else {
                w[v] = _mm256_loadu_ps(reinterpret_cast<const float*>(at) + 8 * v);
            }
        }
        const float* packed = a + t * kRows;
#pragma GCC unroll 8
        for (int i = 0; i < M; ++i) {
            const __m256 ai = _mm256_broadcast_ss(kPacked ? packed + i : row[i] + t);
#pragma GCC unroll 4
            for (int v = 0; v < V; ++v) {
                acc[i][v] = _mm256_fmadd_ps(ai, w[v], acc[i][v]);
            }
        }
    }
    __m256 bias[V];
    for (int v = 0; v < V; ++v) {
        bias[v] = job.bias != nullptr ? columns.load(job.bias + 8 * v, v) : _mm256_setzero_ps();
    }
#pragma GCC unroll 8
    for (int i = 0; i < M; ++i) {
        if (i >= job.rows) {
            break;
        }
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v) {
            __m256 out = acc[i][v];
            if (job.bias != nullptr) {
                out = _mm256_add_ps(out, bias[v]);
            }
            if (job.gelu) {
                out = avx2::gelu8(out);
            }
            columns.store(c + i * ldc + 8 * v, v, out);
        }
    }
}

const std::byte* column_at(const void* panel, bool half, int64_t column) {
    return static_cast<const std::byte*>(panel) + column * (half ? 2 : 4);
}

// M rows (up to kRows) against every panel over the whole depth, A read in place and B
// streamed once: the product of a decoder step. One or two rows take a whole panel a tile;
// more take it in halves, the second from the cache.
template <int M, bool kHalf>
void few_rows(const float* a, int64_t lda, const Panels& b, float* c, int64_t ldc, bool accumulate,
              const Epilogue& epilogue) {
    constexpr int kVectors = M <= 2 ? 4 : 2;
    constexpr int64_t kWidth = 8 * kVectors;
    for (int64_t p = 0; p < b.count(); ++p) {
        for (int64_t column = 0; column < kPanelWidth; column += kWidth) {
            const int64_t first = p * kPanelWidth + column;
            if (first >= b.n) {
                break;
            }
            const TileJob job{.rows = M,
                              .cols = b.n - first,
                              .load = accumulate,
                              .bias = epilogue.bias != nullptr ? epilogue.bias + first : nullptr,
                              .gelu = epilogue.gelu,
                              .stream = true};
            tile<M, kVectors, false, kHalf>(a, lda, column_at(b.at(p, 0), kHalf, column), b.k,
                                            c + first, ldc, job);
        }
    }
}

template <bool kHalf>
void multiply_few(int64_t m, const float* a, int64_t lda, const Panels& b, float* c, int64_t ldc,
                  bool accumulate, const Epilogue& epilogue) {
    using Fn =
        void (*)(const float*, int64_t, const Panels&, float*, int64_t, bool, const Epilogue&);
    static constexpr Fn kByRows[] = {few_rows<1, kHalf>, few_rows<2, kHalf>, few_rows<3, kHalf>,
                                     few_rows<4, kHalf>, few_rows<5, kHalf>, few_rows<6, kHalf>};
    for (int64_t done = 0; done < m; done += kRows) {
        const int64_t rows = std::min<int64_t>(kRows, m - done);
        kByRows[rows - 1](a + done * lda, lda, b, c + done * ldc, ldc, accumulate, epilogue);
    }
}

// Blocks of kBlockRows rows of A and kDepth steps: each block of a panel is read from the
// first-level cache for every tile of rows, and each packed tile of A for both halves.
template <bool kHalf>
void multiply_blocked(int64_t m, const float* a, int64_t lda, float alpha, const Panels& b,
                      float* c, int64_t ldc, bool accumulate, const Epilogue& epilogue) {
    thread_local std::vector<float> packed_a;
    packed_a.resize(static_cast<std::size_t>(kBlockRows<kHalf> * kDepth<kHalf>));
    // As in the AVX-512 form: narrow products (the weighted values of attention) read A as is.
    const bool pack = alpha != 1.0f || b.count() > 2;
    for (int64_t ic = 0; ic < m; ic += kBlockRows<kHalf>) {
        const int64_t block_rows = std::min(kBlockRows<kHalf>, m - ic);
        for (int64_t pc = 0; pc < b.k; pc += kDepth<kHalf>) {
            const int64_t depth = std::min(kDepth<kHalf>, b.k - pc);
            if (pack) {
                pack_a(a + ic * lda + pc, lda, block_rows, depth, alpha, kRows, packed_a.data());
            }
            const bool last = pc + depth == b.k;
            for (int64_t p = 0; p < b.count(); ++p) {
                for (int64_t ir = 0; ir < block_rows; ir += kRows) {
                    const float* tile_a = pack ? packed_a.data() + ir / kRows * depth * kRows
                                               : a + (ic + ir) * lda + pc;
                    for (int64_t column = 0; column < kPanelWidth; column += kHalfVector) {
                        const int64_t first = p * kPanelWidth + column;
                        if (first >= b.n) {
                            break;
                        }
                        const TileJob job{
                            .rows = static_cast<int>(std::min<int64_t>(kRows, block_rows - ir)),
                            .cols = b.n - first,
                            .load = accumulate || pc > 0,
                            .bias =
                                last && epilogue.bias != nullptr ? epilogue.bias + first : nullptr,
                            .gelu = last && epilogue.gelu,
                            .stream = false};
                        const std::byte* bp = column_at(b.at(p, pc), kHalf, column);
                        float* out = c + (ic + ir) * ldc + first;
                        if (pack) {
                            tile<kRows, 2, true, kHalf>(tile_a, 0, bp, depth, out, ldc, job);
                        } else {
                            tile<kRows, 2, false, kHalf>(tile_a, lda, bp, depth, out, ldc, job);
                        }
                    }
                }
            }
        }
    }
}

template <bool kHalf>
void multiply_panels(int64_t m, const float* a, int64_t lda, float alpha, const Panels& b, float* c,
                     int64_t ldc, bool accumulate, const Epilogue& epilogue) {
    if (alpha == 1.0f && m >= 1 && m <= kFewRows) {
        multiply_few<kHalf>(m, a, lda, b, c, ldc, accumulate, epilogue);
        return;
    }
    multiply_blocked<kHalf>(m, a, lda, alpha, b, c, ldc, accumulate, epilogue);
}

}  // namespace

void multiply_avx2(int64_t m, const float* a, int64_t lda, float alpha, const Panels& b, float* c,
                   int64_t ldc, bool accumulate, const Epilogue& epilogue) {
    const auto multiply = b.half ? multiply_panels<true> : multiply_panels<false>;
    multiply(m, a, lda, alpha, b, c, ldc, accumulate, epilogue);
}

}  // namespace wim_dax::stt::engines::cpu_math::gemm
