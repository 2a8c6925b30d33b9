#pragma once

// The inner loops of the model, with AVX2 and AVX-512 forms chosen at run time where the
// processor has them.

#include <cstdint>
#include <string_view>

#include "stt/engines/cpu_math/tensor_types.h"

namespace wim_dax::stt::engines::cpu_math::kernels {

// The instruction-set forms, plainest first.
enum class KernelFamily { Generic, Avx2, Avx512 };

// The form that runs: the best this processor has, or a plainer one named by the environment
// variable WIM_DAX_WHISPER_KERNELS ("generic", "avx2" or "avx512"), so that every form can be
// checked on one machine. Chosen once per process.
KernelFamily kernel_family();
std::string_view kernel_family_name(KernelFamily family);

// Converts rows [row_begin, row_end) of `w` to f32, one after another in `out`.
void rows_to_f32(const TensorView& w, int64_t row_begin, int64_t row_end, float* out);

// y[i * ldy + n] (+)= dot(x row i, w row n) for the `m` rows of x and every n in [n_begin, n_end).
void dot_rows(const TensorView& w, int64_t n_begin, int64_t n_end, const float* x, int m,
              int64_t ldx, float* y, int64_t ldy, bool accumulate);

// Positions per block of keys laid out for key_scores.
inline constexpr int64_t kKeyBlock = 16;

// scores[r * lds + t] = scale dot(q row r, key t) for the m rows of q (head_dim values each)
// and the n keys, stored in blocks of kKeyBlock positions: block b holds head_dim rows of
// kKeyBlock values, element (i, l) being dimension i of key b kKeyBlock + l, and zeros past n.
// Positions up to n rounded up to a whole block are written. Each score is summed over the
// dimensions in order, with one fused multiply-add each.
void key_scores(const float* q, int m, int64_t ldq, float scale, const float* keys, int64_t n,
                int64_t head_dim, float* scores, int64_t lds);
// out[r * ldo + i] = sum over t < n of p[r * ldp + t] values[t * head_dim + i], for the m rows
// of p.
void weighted_values(const float* p, int m, int64_t ldp, const float* values, int64_t n,
                     int64_t head_dim, float* out, int64_t ldo);

float dot(const float* a, const float* b, int64_t n);
// y += a * x
void axpy(float a, const float* x, float* y, int64_t n);
void add(const float* x, float* y, int64_t n);

// out = exp(x - shift) for x <= shift (0 for -inf), and returns the sum of out.
float exp_sum(const float* x, float shift, float* out, int64_t n);

// In place: x = exp(x - max x) / sum.
void softmax(float* x, int64_t n);
// In place, in the tanh form (see gelu_tanh in kernel_table.h).
void gelu(float* x, int64_t n);
// out = x * sigmoid(gate), value by value; any of the three may be the same array (SiLU is
// gate(x, x, x, n)).
void gate(const float* x, const float* gate, float* out, int64_t n);
// y = (x - mean) / sqrt(var + eps) * gain + bias
void layer_norm(const float* x, float* y, int64_t n, const float* gain, const float* bias,
                float eps);

}  // namespace wim_dax::stt::engines::cpu_math::kernels
