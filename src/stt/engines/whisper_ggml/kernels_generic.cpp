// Plain C++ forms of the kernels, for processors without AVX2.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "stt/engines/whisper_ggml/kernel_table.h"
#include "stt/engines/whisper_ggml/tensor_types.h"

namespace wim_dax::stt::engines::whisper_ggml::kernels {

namespace {

// Hides the scalar function of the same name in the enclosing namespace, which is why weight()
// below has to qualify its call.
void half_to_float(const std::byte* src, float* dst, int64_t n) {
    dequantize(TensorType::F16, src, dst, n);
}

// The bytes are copied out with memcpy, so a row needs no particular alignment for either width.
float weight(const std::byte* row, bool half, int64_t k) {
    if (half) {
        uint16_t h;
        std::memcpy(&h, row + 2 * k, sizeof h);
        return whisper_ggml::half_to_float(h);
    }
    float f;
    std::memcpy(&f, row + 4 * k, sizeof f);
    return f;
}

// Multiplies rows n_begin to n_end of w by each of the m inputs. Results are placed by the
// absolute row number, so calls with disjoint ranges write disjoint elements of y: with ldy 512,
// input 2 and row 5 meet at y[1029].
void dot_rows(const std::byte* w, std::size_t row_bytes, bool half, int64_t n_begin, int64_t n_end,
              int64_t k, const float* x, int m, int64_t ldx, float* y, int64_t ldy,
              bool accumulate) {
    for (int64_t n = n_begin; n < n_end; ++n) {
        const std::byte* row = w + static_cast<std::size_t>(n) * row_bytes;
        for (int i = 0; i < m; ++i) {
            float sum = 0.0f;
            for (int64_t j = 0; j < k; ++j) {
                sum += weight(row, half, j) * x[i * ldx + j];
            }
            float& out = y[i * ldy + n];
            // Without accumulate the old value of y is never read, so the caller need not clear
            // it.
            out = accumulate ? out + sum : sum;
        }
    }
}

float dot(const float* a, const float* b, int64_t n) {
    float sum = 0.0f;
    for (int64_t i = 0; i < n; ++i) {
        sum += a[i] * b[i];
    }
    return sum;
}

void axpy(float a, const float* x, float* y, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        y[i] += a * x[i];
    }
}

// `out` may be `x` itself, as in softmax, because each element is read before it is overwritten.
float exp_sum(const float* x, float shift, float* out, int64_t n) {
    float sum = 0.0f;
    for (int64_t i = 0; i < n; ++i) {
        out[i] = std::exp(x[i] - shift);
        sum += out[i];
    }
    return sum;
}

// Needs n of at least 1, since the maximum is read through the iterator. Subtracting it makes the
// largest exponent 0, so no term overflows and the sum is at least 1: {1000, 1000} becomes {1, 1}
// and then {0.5, 0.5}.
void softmax(float* x, int64_t n) {
    const float max = *std::max_element(x, x + n);
    const float sum = exp_sum(x, max, x, n);
    for (int64_t i = 0; i < n; ++i) {
        x[i] /= sum;
    }
}

// The exact form with erf, not the tanh approximation: 0 stays 0 and 1 becomes about 0.841.
void gelu(float* x, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        x[i] = 0.5f * x[i] * (1.0f + std::erf(x[i] * static_cast<float>(M_SQRT1_2)));
    }
}

// Mean and variance are complete before the first write, so y may be the same array as x.
void layer_norm(const float* x, float* y, int64_t n, const float* gain, const float* bias,
                float eps) {
    float mean = 0.0f;
    for (int64_t i = 0; i < n; ++i) {
        mean += x[i];
    }
    mean /= static_cast<float>(n);
    float var = 0.0f;
    for (int64_t i = 0; i < n; ++i) {
        var += (x[i] - mean) * (x[i] - mean);
    }
    // eps sits inside the root and keeps the scale finite when all values are equal and the
    // variance is 0.
    const float scale = 1.0f / std::sqrt(var / static_cast<float>(n) + eps);
    for (int64_t i = 0; i < n; ++i) {
        y[i] = (x[i] - mean) * scale * gain[i] + bias[i];
    }
}

}  // namespace

const KernelTable& generic_kernels() {
    static const KernelTable table{.half_to_float = half_to_float,
                                   .dequantize = whisper_ggml::dequantize,
                                   .dot_rows = dot_rows,
                                   .dot = dot,
                                   .axpy = axpy,
                                   .exp_sum = exp_sum,
                                   .softmax = softmax,
                                   .gelu = gelu,
                                   .layer_norm = layer_norm};
    return table;
}

}  // namespace wim_dax::stt::engines::whisper_ggml::kernels
