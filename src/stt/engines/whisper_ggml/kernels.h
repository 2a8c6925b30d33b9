#pragma once

// The inner loops of the model, with an AVX2 form chosen at run time where the processor has it.

#include <cstdint>

#include "stt/engines/whisper_ggml/model_file.h"

namespace wim_dax::stt::engines::whisper_ggml::kernels {

// Converts rows [row_begin, row_end) of `w` to f32, one after another in `out`.
void rows_to_f32(const TensorView& w, int64_t row_begin, int64_t row_end, float* out);

// y[i * ldy + n] (+)= dot(x row i, w row n) for the `m` rows of x and every n in [n_begin, n_end).
void dot_rows(const TensorView& w, int64_t n_begin, int64_t n_end, const float* x, int m,
              int64_t ldx, float* y, int64_t ldy, bool accumulate);

float dot(const float* a, const float* b, int64_t n);
// y += a * x
void axpy(float a, const float* x, float* y, int64_t n);
void add(const float* x, float* y, int64_t n);

// out = exp(x - shift) for x <= shift (0 for -inf), and returns the sum of out.
float exp_sum(const float* x, float shift, float* out, int64_t n);

// In place: x = exp(x - max x) / sum.
void softmax(float* x, int64_t n);
// In place, with the error function (not the tanh approximation).
void gelu(float* x, int64_t n);
// y = (x - mean) / sqrt(var + eps) * gain + bias
void layer_norm(const float* x, float* y, int64_t n, const float* gain, const float* bias,
                float eps);

// Whether the AVX2 forms are in use (for the benchmarks' report).
bool uses_avx2();

}  // namespace wim_dax::stt::engines::whisper_ggml::kernels
