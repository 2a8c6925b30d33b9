#pragma once

// The functions each instruction-set form of the kernels provides.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "stt/engines/cpu_math/tensor_types.h"

namespace wim_dax::stt::engines::cpu_math::kernels {

inline constexpr float kGeluScale = 0.7978845608f;  // sqrt(2 / pi)
inline constexpr float kGeluCubic = 0.044715f;

// GELU in the tanh form that whisper.cpp computes, 0.5 x (1 + tanh u) with
// u = sqrt(2 / pi) x (1 + 0.044715 x^2), written as x / (1 + exp(-2u)); the exponential is taken
// of -2|u|, which cannot overflow, and for u < 0 it moves to the numerator. The vector forms
// compute the same.
inline float gelu_tanh(float x) {
    const float u = kGeluScale * x * (1.0f + kGeluCubic * x * x);
    const float e = std::exp(-2.0f * std::abs(u));
    return x * (u < 0.0f ? e : 1.0f) / (1.0f + e);
}

// The logistic function as x / (1 + e) or e / (1 + e) with e = exp(-|x|), which cannot overflow;
// the vector forms compute the same.
inline float sigmoid(float x) {
    const float e = std::exp(-std::abs(x));
    return (x < 0.0f ? e : 1.0f) / (1.0f + e);
}

struct KernelTable {
    void (*half_to_float)(const std::byte* src, float* dst, int64_t n);
    // Any stored type, n a multiple of its block size.
    void (*dequantize)(TensorType type, const std::byte* src, float* dst, int64_t n);
    // Rows of f32 or f16 weights, and of the quantised types where `quantised_rows` is set.
    void (*dot_rows)(TensorType type, const std::byte* w, std::size_t row_bytes, int64_t n_begin,
                     int64_t n_end, int64_t k, const float* x, int m, int64_t ldx, float* y,
                     int64_t ldy, bool accumulate);
    bool quantised_rows;
    // As kernels::key_scores and kernels::weighted_values.
    void (*key_scores)(const float* q, int m, int64_t ldq, float scale, const float* keys,
                       int64_t n, int64_t head_dim, float* scores, int64_t lds);
    void (*weighted_values)(const float* p, int m, int64_t ldp, const float* values, int64_t n,
                            int64_t head_dim, float* out, int64_t ldo);
    float (*dot)(const float* a, const float* b, int64_t n);
    void (*axpy)(float a, const float* x, float* y, int64_t n);
    float (*exp_sum)(const float* x, float shift, float* out, int64_t n);
    void (*softmax)(float* x, int64_t n);
    void (*gelu)(float* x, int64_t n);
    void (*gate)(const float* x, const float* gate, float* out, int64_t n);
    void (*layer_norm)(const float* x, float* y, int64_t n, const float* gain, const float* bias,
                       float eps);
};

// Calls f(std::integral_constant<int, M>{}, done) for rows [done, done + M) of m rows, up to
// eight at a time: the row kernels take the count of rows as a constant.
template <class F>
void in_groups_of_eight(int m, F&& f) {
    for (int done = 0; done < m; done += 8) {
        const int rows = std::min(8, m - done);
        [&]<int... R>(std::integer_sequence<int, R...>) {
            ((rows == R + 1 ? (f(std::integral_constant<int, R + 1>{}, done), 0) : 0), ...);
        }
        (std::make_integer_sequence<int, 8>{});
    }
}

const KernelTable& generic_kernels();
const KernelTable& avx2_kernels();
// The AVX2 table with AVX-512 forms of the weight and attention kernels.
const KernelTable& avx512_kernels();

}  // namespace wim_dax::stt::engines::cpu_math::kernels
