// The AVX-512 kernel of our matrix product; this file is compiled with AVX-512F.
#include <immintrin.h>

#include <algorithm>
#include <vector>

#include "stt/engines/whisper_ggml/gemm.h"
#include "stt/engines/whisper_ggml/kernels.h"

namespace wim_dax::stt::engines::whisper_ggml::gemm {

namespace {

// Twelve rows of two vectors take 24 registers, and b0, b1 and ai three more, which fits in the 32
// that AVX-512 has.
constexpr int64_t kRows = 12;    // rows of C per kernel call
constexpr int64_t kDepth = 256;  // steps of k per packed block of A
// A multiple of kRows, so only the last block of A can end in a partly filled panel. A packed
// block takes at most 144 * 256 floats, or 144 KiB.
constexpr int64_t kBlockRows = 144;

// kRows x 32 of C += A panel (depth x kRows) times B panel (depth x 32), plus the bias of these
// 32 columns when one is given.
void kernel(const float* a, const float* b, int64_t depth, float* c, int64_t ldc, int64_t rows,
            int64_t cols, bool load, const float* bias) {
    __m512 acc[kRows][2];
    // One bit for each column that exists: cols = 20 gives mask0 = 0xFFFF and mask1 = 0xF, cols =
    // 10 gives 0x3FF and 0. Masked loads and stores leave the memory past the last column alone.
    const __mmask16 mask0 =
        cols >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << cols) - 1);
    const __mmask16 mask1 = cols >= 32  ? static_cast<__mmask16>(0xFFFF)
                            : cols > 16 ? static_cast<__mmask16>((1u << (cols - 16)) - 1)
                                        : static_cast<__mmask16>(0);
#pragma GCC unroll 12
    // When load is false C is not read, so it may hold anything beforehand. Accumulators past
    // `rows` start at zero and are not stored.
    for (int i = 0; i < kRows; ++i) {
        if (load && i < rows) {
            acc[i][0] = _mm512_maskz_loadu_ps(mask0, c + i * ldc);
            acc[i][1] = _mm512_maskz_loadu_ps(mask1, c + i * ldc + 16);
        } else {
            acc[i][0] = _mm512_setzero_ps();
            acc[i][1] = _mm512_setzero_ps();
        }
    }
    // The packed panels are full even at the edges, so this loop needs no masks.
    for (int64_t t = 0; t < depth; ++t) {
        const __m512 b0 = _mm512_loadu_ps(b + t * 32);
        const __m512 b1 = _mm512_loadu_ps(b + t * 32 + 16);
        const float* at = a + t * kRows;
#pragma GCC unroll 12
        for (int i = 0; i < kRows; ++i) {
            const __m512 ai = _mm512_set1_ps(at[i]);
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
#pragma GCC unroll 12
    for (int i = 0; i < kRows; ++i) {
        if (i < rows) {
            _mm512_mask_storeu_ps(c + i * ldc, mask0, acc[i][0]);
            _mm512_mask_storeu_ps(c + i * ldc + 16, mask1, acc[i][1]);
        }
    }
}

// Rows [0, rows) and steps [0, depth) of A, scaled, as panels of kRows rows: depth x kRows each.
void pack_a(const float* a, int64_t lda, int64_t rows, int64_t depth, float alpha, float* out) {
    // For 50 rows there are five panels, the last with rows 48 and 49 and ten lanes of zeros. The
    // values of one step lie together, as the kernel reads them.
    for (int64_t r0 = 0; r0 < rows; r0 += kRows) {
        float* panel = out + (r0 / kRows) * depth * kRows;
        for (int64_t i = 0; i < kRows; ++i) {
            const int64_t row = r0 + i;
            if (row >= rows) {
                for (int64_t t = 0; t < depth; ++t) {
                    panel[t * kRows + i] = 0.0f;
                }
                continue;
            }
            const float* source = a + row * lda;
            for (int64_t t = 0; t < depth; ++t) {
                // Scaling here costs one multiplication per value of A, and the kernel needs no
                // alpha.
                panel[t * kRows + i] = alpha * source[t];
            }
        }
    }
}

}  // namespace

void half_row_avx512(const std::byte* src, float* dst, int64_t n) {
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        _mm512_storeu_ps(dst + i,
                         _mm512_maskz_cvtph_ps(
                             static_cast<__mmask16>(0xFFFF),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i))));
    }
    // The last n % 16 values go one at a time, so nothing past the row is read; of 100 values, 96
    // go by vector and 4 here.
    for (; i < n; ++i) {
        uint16_t h;
        __builtin_memcpy(&h, src + 2 * i, sizeof h);
        dst[i] = half_to_float(h);
    }
}

void multiply_avx512(int64_t m, const float* a, int64_t lda, float alpha, const PackedB& b,
                     float* c, int64_t ldc, bool accumulate, const Epilogue& epilogue) {
    // Each thread packs into its own buffer, so several may multiply at once; it is sized for the
    // largest block.
    thread_local std::vector<float> packed_a;
    packed_a.resize(static_cast<std::size_t>(kBlockRows * kDepth));
    const int64_t k = b.k();
    const int64_t n = b.n();
    for (int64_t ic = 0; ic < m; ic += kBlockRows) {
        const int64_t block_rows = std::min(kBlockRows, m - ic);
        for (int64_t pc = 0; pc < k; pc += kDepth) {
            const int64_t depth = std::min(kDepth, k - pc);
            pack_a(a + ic * lda + pc, lda, block_rows, depth, alpha, packed_a.data());
            // From the second depth block on, C holds the sum of the earlier ones and has to be
            // loaded. With k = 1500 the blocks start at 0, 256 and so on to 1280, the last 220
            // deep.
            const bool load = accumulate || pc > 0;
            // The bias must enter once and GELU must see the finished sum, so both wait for the
            // last depth block.
            const bool last = pc + depth == k;
            for (int64_t p = 0; p < b.panels(); ++p) {
                const float* bp = b.panel(p) + pc * kPanelWidth;
                const int64_t cols = std::min(kPanelWidth, n - p * kPanelWidth);
                const float* bias =
                    last && epilogue.bias ? epilogue.bias + p * kPanelWidth : nullptr;
                for (int64_t ir = 0; ir < block_rows; ir += kRows) {
                    const int64_t rows = std::min(kRows, block_rows - ir);
                    float* tile = c + (ic + ir) * ldc + p * kPanelWidth;
                    kernel(packed_a.data() + (ir / kRows) * depth * kRows, bp, depth, tile, ldc,
                           rows, cols, load, bias);
                    if (last && epilogue.gelu) {
                        // While the tile is still in the first-level cache.
                        for (int64_t i = 0; i < rows; ++i) {
                            kernels::gelu(tile + i * ldc, cols);
                        }
                    }
                }
            }
        }
    }
}

}  // namespace wim_dax::stt::engines::whisper_ggml::gemm
