// The AVX-512 VNNI form of the 8-bit product; this file is compiled with AVX-512F and VNNI.

// GCC 12's AVX-512 intrinsics start from an undefined vector and warn about it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "stt/engines/cpu_math/int8_kernels.h"
#include "stt/engines/cpu_math/int8_product.h"

namespace wim_dax::stt::engines::cpu_math::int8 {

namespace {

// The first `count` of sixteen lanes. For 20 columns the two halves get lanes(20) = 0xFFFF and
// lanes(4) = 0x000F; for 10 the second gets lanes(-6) = 0, so the shift never sees a negative
// count.
__mmask16 lanes(int64_t count) {
    return count >= 16 ? static_cast<__mmask16>(0xFFFF)
           : count > 0 ? static_cast<__mmask16>((1u << count) - 1)
                       : static_cast<__mmask16>(0);
}

int32_t four_bytes(const uint8_t* p) {
    int32_t v;
    // Copying the bytes avoids an unaligned or wrongly typed read through p.
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

float quantise_row_avx512(const float* x, int64_t k, int64_t depth, uint8_t* out) {
    __m512 largest = _mm512_setzero_ps();
    for (int64_t i = 0; i < k; i += 16) {
        // The masked load leaves memory past k untouched and fills those lanes with zero, which
        // cannot raise a maximum of magnitudes.
        largest = _mm512_max_ps(largest, _mm512_abs_ps(_mm512_maskz_loadu_ps(lanes(k - i), x + i)));
    }
    const float top = _mm512_reduce_max_ps(largest);
    const __m512 inverse = _mm512_set1_ps(top > 0.0f ? 127.0f / top : 0.0f);
    const __m512i low = _mm512_set1_epi32(-127);
    const __m512i high = _mm512_set1_epi32(127);
    const __m512i offset = _mm512_set1_epi32(kOffset);
    for (int64_t i = 0; i < k; i += 16) {
        const __mmask16 m = lanes(k - i);
        const __m512i q =
            _mm512_cvtps_epi32(_mm512_mul_ps(_mm512_maskz_loadu_ps(m, x + i), inverse));
        // Clamping before the offset is added keeps each lane in 1 to 255, so the narrowing store
        // below, which keeps the low byte, loses nothing.
        const __m512i u =
            _mm512_add_epi32(_mm512_min_epi32(_mm512_max_epi32(q, low), high), offset);
        _mm512_mask_cvtepi32_storeu_epi8(out + i, m, u);
    }
    std::fill(out + k, out + depth, static_cast<uint8_t>(kOffset));
    return top / 127.0f;
}

void tile_avx512_vnni(const Tile& t) {
    // Twenty-four accumulators, two weight vectors and one broadcast input come to 27 of the 32
    // vector registers.
    __m512i acc[kTileRows][2];
#pragma GCC unroll 12
    for (int i = 0; i < kTileRows; ++i) {
        acc[i][0] = _mm512_setzero_si512();
        acc[i][1] = _mm512_setzero_si512();
    }
    const uint8_t* row[kTileRows];
    for (int i = 0; i < kTileRows; ++i) {
        // Missing rows repeat the last one, so the loops keep a constant count and read only valid
        // rows. With 5 rows, accumulators 5 to 11 redo row 4 and are dropped at the end.
        row[i] = t.a + std::min<int64_t>(i, t.rows - 1) * t.lda;
    }
    const auto* panel = reinterpret_cast<const __m512i*>(t.panel);
    for (int64_t s = 0; s < t.depth; s += kStep) {
        const __m512i b0 = _mm512_loadu_si512(panel);
        const __m512i b1 = _mm512_loadu_si512(panel + 1);
        panel += 2;
#pragma GCC unroll 12
        for (int i = 0; i < kTileRows; ++i) {
            const __m512i a = _mm512_set1_epi32(four_bytes(row[i] + s));
            // The operand order matters: the instruction takes the input bytes as unsigned and the
            // weights as signed.
            acc[i][0] = _mm512_dpbusd_epi32(acc[i][0], a, b0);
            acc[i][1] = _mm512_dpbusd_epi32(acc[i][1], a, b1);
        }
    }
    const __mmask16 mask[2] = {lanes(t.cols), lanes(t.cols - 16)};
    __m512 scale[2];
    __m512i offset[2];
    __m512 bias[2];
    for (int v = 0; v < 2; ++v) {
        scale[v] = _mm512_maskz_loadu_ps(mask[v], t.w_scales + 16 * v);
        offset[v] = _mm512_maskz_loadu_epi32(mask[v], t.offsets + 16 * v);
        bias[v] = t.bias != nullptr ? _mm512_maskz_loadu_ps(mask[v], t.bias + 16 * v)
                                    : _mm512_setzero_ps();
    }
#pragma GCC unroll 12
    for (int i = 0; i < kTileRows; ++i) {
        if (i >= t.rows) {
            break;
        }
        const __m512 row_scale = _mm512_set1_ps(t.a_scales[i]);
        for (int v = 0; v < 2; ++v) {
            float* out = t.c + i * t.ldc + 16 * v;
            // The offset comes off while the sum is still an integer, since a float holds integers
            // exactly only up to 2^24.
            const __m512 sum = _mm512_cvtepi32_ps(_mm512_sub_epi32(acc[i][v], offset[v]));
            __m512 value = _mm512_fmadd_ps(sum, _mm512_mul_ps(scale[v], row_scale), bias[v]);
            if (t.accumulate) {
                // The mask keeps both this load and the store within the tile's columns.
                value = _mm512_add_ps(value, _mm512_maskz_loadu_ps(mask[v], out));
            }
            _mm512_mask_storeu_ps(out, mask[v], value);
        }
    }
}

}  // namespace wim_dax::stt::engines::cpu_math::int8
