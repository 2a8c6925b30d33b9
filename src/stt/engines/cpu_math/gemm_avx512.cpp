// The AVX-512 kernel of our matrix product; this file is compiled with AVX-512F.

// GCC 12's AVX-512 intrinsics start from an undefined vector and warn about it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "stt/engines/cpu_math/gemm_kernels.h"
#include "stt/engines/cpu_math/kernel_table.h"

namespace wim_dax::stt::engines::cpu_math::gemm {

namespace {

constexpr int64_t kRows = 12;    // rows of C per kernel call
constexpr int64_t kDepth = 256;  // steps of k per packed block of A
constexpr int64_t kBlockRows = 144;

// The AVX-512 form of the AVX2 kernels' exp for x <= 0, operation for operation, so that both
// give the same bits (as does the softmax below).
__m512 exp_nonpositive16(__m512 x) {
    const __mmask16 underflow = _mm512_cmp_ps_mask(x, _mm512_set1_ps(-87.0f), _CMP_LT_OQ);
    x = _mm512_max_ps(_mm512_min_ps(x, _mm512_setzero_ps()), _mm512_set1_ps(-87.0f));
    const __m512 fx = _mm512_roundscale_ps(
        _mm512_fmadd_ps(x, _mm512_set1_ps(1.44269504088896341f), _mm512_set1_ps(0.5f)),
        _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    x = _mm512_fnmadd_ps(fx, _mm512_set1_ps(0.693359375f), x);
    x = _mm512_fnmadd_ps(fx, _mm512_set1_ps(-2.12194440e-4f), x);
    __m512 y = _mm512_set1_ps(1.9875691500e-4f);
    y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(1.3981999507e-3f));
    y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(8.3334519073e-3f));
    y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(4.1665795894e-2f));
    y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(1.6666665459e-1f));
    y = _mm512_fmadd_ps(y, x, _mm512_set1_ps(5.0000001201e-1f));
    y = _mm512_fmadd_ps(y, _mm512_mul_ps(x, x), x);
    y = _mm512_add_ps(y, _mm512_set1_ps(1.0f));
    const __m512i exponent =
        _mm512_slli_epi32(_mm512_add_epi32(_mm512_cvttps_epi32(fx), _mm512_set1_epi32(127)), 23);
    y = _mm512_mul_ps(y, _mm512_castsi512_ps(exponent));
    return _mm512_maskz_mov_ps(static_cast<__mmask16>(~underflow), y);
}

// A bit operation on floats, in AVX-512F's integer form.
__m512 bits_andnot(__m512 a, __m512 b) {
    return _mm512_castsi512_ps(_mm512_andnot_si512(_mm512_castps_si512(a), _mm512_castps_si512(b)));
}

// gelu_tanh as the AVX2 kernels compute it, operation for operation.
__m512 gelu16(__m512 x) {
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 u = _mm512_mul_ps(
        _mm512_mul_ps(x, _mm512_set1_ps(kernels::kGeluScale)),
        _mm512_fmadd_ps(_mm512_mul_ps(x, x), _mm512_set1_ps(kernels::kGeluCubic), one));
    const __m512 magnitude = bits_andnot(_mm512_set1_ps(-0.0f), u);
    const __m512 e = exp_nonpositive16(_mm512_mul_ps(_mm512_set1_ps(-2.0f), magnitude));
    const __mmask16 negative = _mm512_cmp_ps_mask(u, _mm512_setzero_ps(), _CMP_LT_OQ);
    const __m512 numerator = _mm512_mask_blend_ps(negative, one, e);
    return _mm512_div_ps(_mm512_mul_ps(x, numerator), _mm512_add_ps(one, e));
}

// kRows x 32 of C += A times B panel (depth x 32), plus the bias of these 32 columns when one is
// given, then GELU when asked. A is a packed panel (depth x kRows), or with `kPacked` false kRows
// rows `lda` apart of which the first `rows` are read.
// B holds f32 values, or with `kHalf` f16 values converted here.
template <bool kPacked, bool kHalf>
void kernel(const float* a, int64_t lda, const void* b, int64_t depth, float* c, int64_t ldc,
            int64_t rows, int64_t cols, bool load, const float* bias, bool gelu) {
    __m512 acc[kRows][2];
    const __mmask16 mask0 =
        cols >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << cols) - 1);
    const __mmask16 mask1 = cols >= 32  ? static_cast<__mmask16>(0xFFFF)
                            : cols > 16 ? static_cast<__mmask16>((1u << (cols - 16)) - 1)
                                        : static_cast<__mmask16>(0);
#pragma GCC unroll 12
    for (int i = 0; i < kRows; ++i) {
        if (load && i < rows) {
            acc[i][0] = _mm512_maskz_loadu_ps(mask0, c + i * ldc);
            acc[i][1] = _mm512_maskz_loadu_ps(mask1, c + i * ldc + 16);
        } else {
            acc[i][0] = _mm512_setzero_ps();
            acc[i][1] = _mm512_setzero_ps();
        }
    }
    const float* row[kRows];
    for (int i = 0; i < kRows; ++i) {
        row[i] = a + std::min<int64_t>(i, rows - 1) * lda;
    }
    for (int64_t t = 0; t < depth; ++t) {
        __m512 b0;
        __m512 b1;
        if constexpr (kHalf) {
            const auto* halves = static_cast<const __m256i*>(b) + 2 * t;
            b0 = _mm512_cvtph_ps(_mm256_loadu_si256(halves));
            b1 = _mm512_cvtph_ps(_mm256_loadu_si256(halves + 1));
        } else {
            b0 = _mm512_loadu_ps(static_cast<const float*>(b) + t * 32);
            b1 = _mm512_loadu_ps(static_cast<const float*>(b) + t * 32 + 16);
        }
        const float* at = a + t * kRows;
#pragma GCC unroll 12
        for (int i = 0; i < kRows; ++i) {
            const __m512 ai = _mm512_set1_ps(kPacked ? at[i] : row[i][t]);
            acc[i][0] = _mm512_fmadd_ps(ai, b0, acc[i][0]);
            acc[i][1] = _mm512_fmadd_ps(ai, b1, acc[i][1]);
        }
    }
    if (bias != nullptr) {
        const __m512 bias0 = _mm512_maskz_loadu_ps(mask0, bias);
        const __m512 bias1 = _mm512_maskz_loadu_ps(mask1, bias + 16);
#pragma GCC unroll 12
        for (int i = 0; i < kRows; ++i) {
            acc[i][0] = _mm512_add_ps(acc[i][0], bias0);
            acc[i][1] = _mm512_add_ps(acc[i][1], bias1);
        }
    }
    if (gelu) {
        for (int i = 0; i < kRows; ++i) {
            acc[i][0] = gelu16(acc[i][0]);
            acc[i][1] = gelu16(acc[i][1]);
        }
    }
#pragma GCC unroll 12
    for (int i = 0; i < kRows; ++i) {
        if (i < rows) {
            _mm512_mask_storeu_ps(c + i * ldc, mask0, acc[i][0]);
            _mm512_mask_storeu_ps(c + i * ldc + 16, mask1, acc[i][1]);
        }
    }
}

}  // namespace

void softmax_rows_avx512(float* x, int64_t rows, int64_t n, int64_t ld) {
    for (int64_t r = 0; r < rows; ++r) {
        float* row = x + r * ld;
        __m512 vmax = _mm512_set1_ps(-INFINITY);
        int64_t i = 0;
        for (; i + 16 <= n; i += 16) {
            vmax = _mm512_max_ps(vmax, _mm512_loadu_ps(row + i));
        }
        alignas(64) float lanes[16];
        _mm512_store_ps(lanes, vmax);
        float max = *std::max_element(lanes, lanes + 16);
        for (; i < n; ++i) {
            max = std::max(max, row[i]);
        }
        // The sum runs in eight lanes in the order of the AVX2 softmax.
        const __m512 vshift = _mm512_set1_ps(max);
        __m256 vsum = _mm256_setzero_ps();
        for (i = 0; i + 16 <= n; i += 16) {
            const __m512 e = exp_nonpositive16(_mm512_sub_ps(_mm512_loadu_ps(row + i), vshift));
            _mm512_storeu_ps(row + i, e);
            vsum = _mm256_add_ps(vsum, _mm512_castps512_ps256(e));
            vsum = _mm256_add_ps(vsum, _mm256_castpd_ps(_mm512_mask_extractf64x4_pd(
                                           _mm256_setzero_pd(), 0xF, _mm512_castps_pd(e), 1)));
        }
        if (i + 8 <= n) {
            const __mmask16 low = 0x00FF;
            const __m512 e =
                exp_nonpositive16(_mm512_sub_ps(_mm512_maskz_loadu_ps(low, row + i), vshift));
            _mm512_mask_storeu_ps(row + i, low, e);
            vsum = _mm256_add_ps(vsum, _mm512_castps512_ps256(e));
            i += 8;
        }
        __m128 half = _mm_add_ps(_mm256_castps256_ps128(vsum), _mm256_extractf128_ps(vsum, 1));
        half = _mm_add_ps(half, _mm_movehl_ps(half, half));
        half = _mm_add_ss(half, _mm_movehdup_ps(half));
        float sum = _mm_cvtss_f32(half);
        for (; i < n; ++i) {
            row[i] = std::exp(row[i] - max);
            sum += row[i];
        }
        const float inverse = 1.0f / sum;
        const __m512 vinverse = _mm512_set1_ps(inverse);
        for (i = 0; i + 16 <= n; i += 16) {
            _mm512_storeu_ps(row + i, _mm512_mul_ps(_mm512_loadu_ps(row + i), vinverse));
        }
        for (; i < n; ++i) {
            row[i] *= inverse;
        }
    }
}

namespace {

// Lanes [0, cols) of one vector of 16 columns.
__mmask16 column_mask(int64_t cols) {
    return cols >= 16 ? static_cast<__mmask16>(0xFFFF)
           : cols > 0 ? static_cast<__mmask16>((1u << cols) - 1)
                      : static_cast<__mmask16>(0);
}

// C (M rows) for panels [p, p + kPanels) of B over the whole depth, with A read in place: the
// product of a decoder step, where A is a few rows and B streams from memory once. Each value
// of C is summed over t in order, as the 12-row kernel sums it, so both give the same bits.
template <int M, int kPanels, bool kHalf>
void few_rows_kernel(const float* a, int64_t lda, const Panels& b, int64_t p, float* c, int64_t ldc,
                     bool accumulate, const Epilogue& epilogue) {
    constexpr int kVectors = 2 * kPanels;
    __mmask16 mask[kVectors];
#pragma GCC unroll 4
    for (int v = 0; v < kVectors; ++v) {
        mask[v] = column_mask(b.n - p * kPanelWidth - 16 * v);
    }
    __m512 acc[M][kVectors];
#pragma GCC unroll 8
    for (int i = 0; i < M; ++i) {
#pragma GCC unroll 4
        for (int v = 0; v < kVectors; ++v) {
            acc[i][v] = accumulate ? _mm512_maskz_loadu_ps(mask[v], c + i * ldc + 16 * v)
                                   : _mm512_setzero_ps();
        }
    }
    // Each panel is one stream; the prefetch runs 8 KiB ahead in it, past the hardware's.
    constexpr int64_t kAhead = 8192;
    const auto* streams = static_cast<const char*>(b.at(p, 0));
    const int64_t panel_bytes = b.k * kPanelWidth * (kHalf ? 2 : 4);
    for (int64_t t = 0; t < b.k; ++t) {
        __m512 w[kVectors];
#pragma GCC unroll 2
        for (int q = 0; q < kPanels; ++q) {
            const char* at = streams + q * panel_bytes + t * kPanelWidth * (kHalf ? 2 : 4);
            _mm_prefetch(at + kAhead, _MM_HINT_T0);
            if constexpr (kHalf) {
                const auto* halves = reinterpret_cast<const __m256i*>(at);
                w[2 * q] = _mm512_cvtph_ps(_mm256_loadu_si256(halves));
                w[2 * q + 1] = _mm512_cvtph_ps(_mm256_loadu_si256(halves + 1));
            } else {
                _mm_prefetch(at + kAhead + 64, _MM_HINT_T0);
                w[2 * q] = _mm512_loadu_ps(reinterpret_cast<const float*>(at));
                w[2 * q + 1] = _mm512_loadu_ps(reinterpret_cast<const float*>(at) + 16);
            }
        }
#pragma GCC unroll 8
        for (int i = 0; i < M; ++i) {
            const __m512 ai = _mm512_set1_ps(a[i * lda + t]);
#pragma GCC unroll 4
            for (int v = 0; v < kVectors; ++v) {
                acc[i][v] = _mm512_fmadd_ps(ai, w[v], acc[i][v]);
            }
        }
    }
    const float* bias = epilogue.bias != nullptr ? epilogue.bias + p * kPanelWidth : nullptr;
#pragma GCC unroll 8
    for (int i = 0; i < M; ++i) {
#pragma GCC unroll 4
        for (int v = 0; v < kVectors; ++v) {
            __m512 out = acc[i][v];
            if (bias != nullptr) {
                out = _mm512_add_ps(out, _mm512_maskz_loadu_ps(mask[v], bias + 16 * v));
            }
            if (epilogue.gelu) {
                out = gelu16(out);
            }
            _mm512_mask_storeu_ps(c + i * ldc + 16 * v, mask[v], out);
        }
    }
}

// Up to six rows take two panels a call (24 accumulators), more take one.
template <int M, bool kHalf>
void few_rows(const float* a, int64_t lda, const Panels& b, float* c, int64_t ldc, bool accumulate,
              const Epilogue& epilogue) {
    constexpr int kPanels = M <= 6 ? 2 : 1;
    int64_t p = 0;
    for (; p + kPanels <= b.count(); p += kPanels) {
        few_rows_kernel<M, kPanels, kHalf>(a, lda, b, p, c + p * kPanelWidth, ldc, accumulate,
                                           epilogue);
    }
    for (; p < b.count(); ++p) {
        few_rows_kernel<M, 1, kHalf>(a, lda, b, p, c + p * kPanelWidth, ldc, accumulate, epilogue);
    }
}

template <bool kHalf>
bool multiply_few(int64_t m, const float* a, int64_t lda, const Panels& b, float* c, int64_t ldc,
                  bool accumulate, const Epilogue& epilogue) {
    using Fn =
        void (*)(const float*, int64_t, const Panels&, float*, int64_t, bool, const Epilogue&);
    static constexpr Fn kByRows[] = {few_rows<1, kHalf>, few_rows<2, kHalf>, few_rows<3, kHalf>,
                                     few_rows<4, kHalf>, few_rows<5, kHalf>, few_rows<6, kHalf>,
                                     few_rows<7, kHalf>, few_rows<8, kHalf>};
    if (m < 1 || m > kFewRows) {
        return false;
    }
    kByRows[m - 1](a, lda, b, c, ldc, accumulate, epilogue);
    return true;
}

template <bool kHalf>
void multiply_panels(int64_t m, const float* a, int64_t lda, float alpha, const Panels& b, float* c,
                     int64_t ldc, bool accumulate, const Epilogue& epilogue) {
    if (alpha == 1.0f && multiply_few<kHalf>(m, a, lda, b, c, ldc, accumulate, epilogue)) {
        return;
    }
    thread_local std::vector<float> packed_a;
    packed_a.resize(static_cast<std::size_t>(kBlockRows * kDepth));
    const int64_t k = b.k;
    const int64_t n = b.n;
    // Packing A costs as much as a product with two panels of B: narrower products read A as it
    // stands (the weighted values of attention, whose B is one head wide).
    const bool pack = alpha != 1.0f || b.count() > 2;
    for (int64_t ic = 0; ic < m; ic += kBlockRows) {
        const int64_t block_rows = std::min(kBlockRows, m - ic);
        for (int64_t pc = 0; pc < k; pc += kDepth) {
            const int64_t depth = std::min(kDepth, k - pc);
            if (pack) {
                pack_a(a + ic * lda + pc, lda, block_rows, depth, alpha, kRows, packed_a.data());
            }
            const bool load = accumulate || pc > 0;
            const bool last = pc + depth == k;
            for (int64_t p = 0; p < b.count(); ++p) {
                const void* bp = b.at(p, pc);
                const int64_t cols = std::min(kPanelWidth, n - p * kPanelWidth);
                const float* bias =
                    last && epilogue.bias ? epilogue.bias + p * kPanelWidth : nullptr;
                const bool gelu = last && epilogue.gelu;
                for (int64_t ir = 0; ir < block_rows; ir += kRows) {
                    const int64_t rows = std::min(kRows, block_rows - ir);
                    float* tile = c + (ic + ir) * ldc + p * kPanelWidth;
                    if (pack) {
                        kernel<true, kHalf>(packed_a.data() + (ir / kRows) * depth * kRows, 0, bp,
                                            depth, tile, ldc, rows, cols, load, bias, gelu);
                    } else {
                        kernel<false, kHalf>(a + (ic + ir) * lda + pc, lda, bp, depth, tile, ldc,
                                             rows, cols, load, bias, gelu);
                    }
                }
            }
        }
    }
}

}  // namespace

void multiply_avx512(int64_t m, const float* a, int64_t lda, float alpha, const Panels& b, float* c,
                     int64_t ldc, bool accumulate, const Epilogue& epilogue) {
    const auto multiply = b.half ? multiply_panels<true> : multiply_panels<false>;
    multiply(m, a, lda, alpha, b, c, ldc, accumulate, epilogue);
}

}  // namespace wim_dax::stt::engines::cpu_math::gemm
