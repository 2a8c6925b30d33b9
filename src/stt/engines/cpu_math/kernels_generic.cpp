// Plain C++ forms of the kernels, for processors without AVX2.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "stt/engines/cpu_math/kernel_table.h"
#include "stt/engines/cpu_math/tensor_types.h"

namespace wim_dax::stt::engines::cpu_math::kernels {

namespace {

// Scalar loops for the arithmetic of a transformer model: matrix rows times vectors, attention
// scores and sums, softmax, activations and layer normalisation. Callers reach them through the
// function pointers in the table that generic_kernels returns. The loops keep no state of their
// own and write into buffers the caller supplies. The ld strides count floats, while row_bytes
// counts bytes.
void half_to_float(const std::byte* src, float* dst, int64_t n) {
    dequantize(TensorType::F16, src, dst, n);
}

// Copying through memcpy lets a row start at any byte address and avoids aliasing trouble. The
// cpu_math qualifier is needed because the pointer version above hides the single-value one.
float weight(const std::byte* row, bool half, int64_t k) {
    if (half) {
        uint16_t h;
        std::memcpy(&h, row + 2 * k, sizeof h);
        return cpu_math::half_to_float(h);
    }
    float f;
    std::memcpy(&f, row + 4 * k, sizeof f);
    return f;
}

// Outputs are placed by the absolute row number n, so calls over disjoint row ranges write
// disjoint elements of y. Any type other than F16 is read as 32-bit floats.
void dot_rows(TensorType type, const std::byte* w, std::size_t row_bytes, int64_t n_begin,
              int64_t n_end, int64_t k, const float* x, int m, int64_t ldx, float* y, int64_t ldy,
              bool accumulate) {
    const bool half = type == TensorType::F16;
    for (int64_t n = n_begin; n < n_end; ++n) {
        const std::byte* row = w + static_cast<std::size_t>(n) * row_bytes;
        for (int i = 0; i < m; ++i) {
            float sum = 0.0f;
            for (int64_t j = 0; j < k; ++j) {
                sum += weight(row, half, j) * x[i * ldx + j];
            }
            float& out = y[i * ldy + n];
            out = accumulate ? out + sum : sum;
        }
    }
}

constexpr int64_t kBlock = 16;  // kernels::kKeyBlock

void key_scores(const float* q, int m, int64_t ldq, float scale, const float* keys, int64_t n,
                int64_t head_dim, float* scores, int64_t lds) {
    // Rounds up to whole blocks: n = 17 gives 32 / 16 * 16 = 32. Each score row needs room for
    // that many floats, and keys must be readable up to the end of the last block.
    const int64_t positions = (n + kBlock - 1) / kBlock * kBlock;
    for (int r = 0; r < m; ++r) {
        float* row = scores + r * lds;
        std::fill(row, row + positions, 0.0f);
        for (int64_t i = 0; i < head_dim; ++i) {
            const float a = q[r * ldq + i] * scale;
            for (int64_t t = 0; t < positions; ++t) {
                // Keys are interleaved, with 16 positions side by side for each dimension. With
                // head_dim 64, position 17 and dimension 2 lie at (1 * 64 + 2) * 16 + 1 = 1057.
                row[t] += a * keys[(t / kBlock * head_dim + i) * kBlock + t % kBlock];
            }
        }
    }
}

// Unlike the keys, values are stored plainly, one position after another, so no padding is read.
// With n of 0 the output rows are zeros.
void weighted_values(const float* p, int m, int64_t ldp, const float* values, int64_t n,
                     int64_t head_dim, float* out, int64_t ldo) {
    for (int r = 0; r < m; ++r) {
        float* row = out + r * ldo;
        std::fill(row, row + head_dim, 0.0f);
        for (int64_t t = 0; t < n; ++t) {
            for (int64_t i = 0; i < head_dim; ++i) {
                row[i] += p[r * ldp + t] * values[t * head_dim + i];
            }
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

// Each element is read before its slot is written, so out may be x itself, as softmax relies on.
float exp_sum(const float* x, float shift, float* out, int64_t n) {
    float sum = 0.0f;
    for (int64_t i = 0; i < n; ++i) {
        out[i] = std::exp(x[i] - shift);
        sum += out[i];
    }
    return sum;
}

// Subtracting the maximum makes the largest exponent 0, so large inputs don't overflow: {1000,
// 1000} becomes {1, 1}, then {0.5, 0.5}. Needs n of at least 1.
void softmax(float* x, int64_t n) {
    const float max = *std::max_element(x, x + n);
    const float sum = exp_sum(x, max, x, n);
    for (int64_t i = 0; i < n; ++i) {
        x[i] /= sum;
    }
}

void gelu(float* x, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        x[i] = gelu_tanh(x[i]);
    }
}

void gate(const float* x, const float* gate, float* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        out[i] = x[i] * sigmoid(gate[i]);
    }
}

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
    // The variance divides by n, not n - 1, and a positive eps keeps the scale finite when all
    // inputs are equal.
    const float scale = 1.0f / std::sqrt(var / static_cast<float>(n) + eps);
    for (int64_t i = 0; i < n; ++i) {
        y[i] = (x[i] - mean) * scale * gain[i] + bias[i];
    }
}

}  // namespace

// The table is built once, on first use, and the reference stays valid until program exit. The
// initialisers must follow the field order of KernelTable.
const KernelTable& generic_kernels() {
    static const KernelTable table{.half_to_float = half_to_float,
                                   .dequantize = cpu_math::dequantize,
                                   .dot_rows = dot_rows,
                                   .quantised_rows = false,
                                   .key_scores = key_scores,
                                   .weighted_values = weighted_values,
                                   .dot = dot,
                                   .axpy = axpy,
                                   .exp_sum = exp_sum,
                                   .softmax = softmax,
                                   .gelu = gelu,
                                   .gate = gate,
                                   .layer_norm = layer_norm};
    return table;
}

}  // namespace wim_dax::stt::engines::cpu_math::kernels
