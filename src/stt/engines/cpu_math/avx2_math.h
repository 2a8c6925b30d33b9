#pragma once

// Vector forms of exp and GELU shared by the files compiled with AVX2 and FMA; only those
// files include this.

#include <immintrin.h>

#include "stt/engines/cpu_math/kernel_table.h"

// Kernels whose helpers are called in loops that hold vectors: a call would have every vector
// register saved around it.
#define WIM_ALWAYS_INLINE __attribute__((always_inline)) inline

namespace wim_dax::stt::engines::cpu_math::avx2 {

// exp for x <= 0 (softmax and GELU need no more); below -87 it gives 0.
inline __m256 exp_nonpositive(__m256 x) {
    const __m256 underflow = _mm256_cmp_ps(x, _mm256_set1_ps(-87.0f), _CMP_LT_OQ);
    x = _mm256_max_ps(_mm256_min_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(-87.0f));
    const __m256 fx = _mm256_floor_ps(
        _mm256_fmadd_ps(x, _mm256_set1_ps(1.44269504088896341f), _mm256_set1_ps(0.5f)));
    x = _mm256_fnmadd_ps(fx, _mm256_set1_ps(0.693359375f), x);
    x = _mm256_fnmadd_ps(fx, _mm256_set1_ps(-2.12194440e-4f), x);
    __m256 y = _mm256_set1_ps(1.9875691500e-4f);
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.3981999507e-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(8.3334519073e-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(4.1665795894e-2f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.6666665459e-1f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(5.0000001201e-1f));
    y = _mm256_fmadd_ps(y, _mm256_mul_ps(x, x), x);
    y = _mm256_add_ps(y, _mm256_set1_ps(1.0f));
    const __m256i exponent =
        _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(fx), _mm256_set1_epi32(127)), 23);
    y = _mm256_mul_ps(y, _mm256_castsi256_ps(exponent));
    return _mm256_andnot_ps(underflow, y);
}

// gelu_tanh of each value, as whisper.cpp computes GELU.
inline __m256 gelu8(__m256 x) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 u = _mm256_mul_ps(
        _mm256_mul_ps(x, _mm256_set1_ps(kernels::kGeluScale)),
        _mm256_fmadd_ps(_mm256_mul_ps(x, x), _mm256_set1_ps(kernels::kGeluCubic), one));
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), u);
    const __m256 e = exp_nonpositive(_mm256_mul_ps(_mm256_set1_ps(-2.0f), magnitude));
    const __m256 negative = _mm256_cmp_ps(u, _mm256_setzero_ps(), _CMP_LT_OQ);
    const __m256 numerator = _mm256_blendv_ps(one, e, negative);
    return _mm256_div_ps(_mm256_mul_ps(x, numerator), _mm256_add_ps(one, e));
}

}  // namespace wim_dax::stt::engines::cpu_math::avx2
