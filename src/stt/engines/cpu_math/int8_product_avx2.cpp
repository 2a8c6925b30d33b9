// The AVX2 form of the 8-bit product, for processors without VNNI; this file is compiled with
// AVX2 and FMA. AVX2 multiplies bytes only into saturating 16-bit sums of pairs, which the
// offset inputs would overflow: each input takes back its sign, and goes in with the sign of the
// weight it meets while the weight goes in as its magnitude, so that no pair exceeds
// 2 x 127 x 127. The sums then lack the inputs' offset, which is not taken off again.

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "stt/engines/cpu_math/int8_kernels.h"
#include "stt/engines/cpu_math/int8_product.h"

namespace wim_dax::stt::engines::cpu_math::int8 {

namespace {

constexpr int kRows = 4;  // rows of C per pass, 16 columns each: what 16 registers hold

int32_t four_bytes(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Lanes [0, count) of eight, as a mask for maskload and maskstore.
__m256i lanes(int64_t count) {
    const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(std::clamp<int64_t>(count, 0, 8))),
                              index);
}

// Rows [r, r + kRows) (the last ones repeated past t.rows) and columns [16 h, 16 h + 16).
void pass(const Tile& t, int64_t r, int h) {
    __m256i acc[kRows][2];
    for (auto& row : acc) {
        row[0] = _mm256_setzero_si256();
        row[1] = _mm256_setzero_si256();
    }
    const uint8_t* row[kRows];
    for (int i = 0; i < kRows; ++i) {
        row[i] = t.a + std::min<int64_t>(r + i, t.rows - 1) * t.lda;
    }
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i sign_bits = _mm256_set1_epi8(static_cast<char>(0x80));
    const auto* panel = reinterpret_cast<const __m256i*>(t.panel) + 2 * h;
    for (int64_t s = 0; s < t.depth; s += kStep) {
        const __m256i w[2] = {_mm256_loadu_si256(panel), _mm256_loadu_si256(panel + 1)};
        const __m256i magnitude[2] = {_mm256_abs_epi8(w[0]), _mm256_abs_epi8(w[1])};
        panel += 4;
        for (int i = 0; i < kRows; ++i) {
            const __m256i a =
                _mm256_xor_si256(_mm256_set1_epi32(four_bytes(row[i] + s)), sign_bits);
            for (int v = 0; v < 2; ++v) {
                const __m256i pairs = _mm256_maddubs_epi16(magnitude[v], _mm256_sign_epi8(a, w[v]));
                acc[i][v] = _mm256_add_epi32(acc[i][v], _mm256_madd_epi16(pairs, ones));
            }
        }
    }
    for (int i = 0; i < kRows && r + i < t.rows; ++i) {
        const __m256 row_scale = _mm256_set1_ps(t.a_scales[r + i]);
        for (int v = 0; v < 2; ++v) {
            const int64_t column = 16 * h + 8 * v;
            const __m256i mask = lanes(t.cols - column);
            float* out = t.c + (r + i) * t.ldc + column;
            const __m256 scale = _mm256_maskload_ps(t.w_scales + column, mask);
            const __m256 bias =
                t.bias != nullptr ? _mm256_maskload_ps(t.bias + column, mask) : _mm256_setzero_ps();
            __m256 value = _mm256_fmadd_ps(_mm256_cvtepi32_ps(acc[i][v]),
                                           _mm256_mul_ps(scale, row_scale), bias);
            if (t.accumulate) {
                value = _mm256_add_ps(value, _mm256_maskload_ps(out, mask));
            }
            _mm256_maskstore_ps(out, mask, value);
        }
    }
}

}  // namespace

float quantise_row_avx2(const float* x, int64_t k, int64_t depth, uint8_t* out) {
    __m256 largest = _mm256_setzero_ps();
    const __m256 magnitude_bits = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    for (int64_t i = 0; i < k; i += 8) {
        const __m256 v = _mm256_maskload_ps(x + i, lanes(k - i));
        largest = _mm256_max_ps(largest, _mm256_and_ps(v, magnitude_bits));
    }
    alignas(32) float each[8];
    _mm256_store_ps(each, largest);
    const float top = *std::max_element(each, each + 8);
    const __m256 inverse = _mm256_set1_ps(top > 0.0f ? 127.0f / top : 0.0f);
    alignas(32) int32_t rounded[8];
    for (int64_t i = 0; i < k; i += 8) {
        const __m256 v = _mm256_mul_ps(_mm256_maskload_ps(x + i, lanes(k - i)), inverse);
        const __m256i q =
            _mm256_min_epi32(_mm256_max_epi32(_mm256_cvtps_epi32(v), _mm256_set1_epi32(-127)),
                             _mm256_set1_epi32(127));
        _mm256_store_si256(reinterpret_cast<__m256i*>(rounded), q);
        for (int64_t j = 0; j < 8 && i + j < k; ++j) {
            out[i + j] = static_cast<uint8_t>(rounded[j] + kOffset);
        }
    }
    std::fill(out + k, out + depth, static_cast<uint8_t>(kOffset));
    return top / 127.0f;
}

void tile_avx2(const Tile& t) {
    for (int h = 0; h < 2 && 16 * h < t.cols; ++h) {
        for (int64_t r = 0; r < t.rows; r += kRows) {
            pass(t, r, h);
        }
    }
}

}  // namespace wim_dax::stt::engines::cpu_math::int8
