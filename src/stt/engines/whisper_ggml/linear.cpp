/*
 * Computes a linear layer's product of m input rows with its weight matrix, plus an optional bias,
 * on a thread pool. Small m goes row by row straight from the stored weights, with the outputs
 * shared among the threads; larger m goes through a blocked product, with the input rows shared
 * instead. The blocked path first packs or expands the weights into buffers the runner keeps and
 * reuses between calls, so one runner must not serve two calls at once.
 */
#include "stt/engines/whisper_ggml/linear.h"

#include "stt/engines/whisper_ggml/blas.h"
#include "stt/engines/whisper_ggml/gemm.h"
#include "stt/engines/whisper_ggml/kernels.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace {

// Runs inside each task on the rows m0 to m1 that the task has just written, after the product,
// which may overwrite y.
void add_bias(const Linear& layer, float* y, int64_t m0, int64_t m1, int64_t n) {
    if (layer.bias == nullptr) {
        return;
    }
    for (int64_t i = m0; i < m1; ++i) {
        kernels::add(layer.bias, y + i * n, n);
    }
}

}  // namespace

void LinearRunner::run(const Linear& layer, const float* x, int64_t m, float* y, bool accumulate) {
    if (m <= kRowwiseLimit) {
        run_rowwise(layer, x, m, y, accumulate);
        return;
    }
    run_blocked(layer, x, m, y, accumulate);
}

void LinearRunner::run_rowwise(const Linear& layer, const float* x, int64_t m, float* y,
                               bool accumulate) {
    const int64_t k = layer.in_features();
    const int64_t n = layer.out_features();
    // Split by outputs because m is small here. Each task owns columns n0 to n1 of every row of y,
    // so the product and the bias need no locking.
    pool_.for_range(n, 64, [&](int64_t n0, int64_t n1) {
        kernels::dot_rows(layer.weight, n0, n1, x, static_cast<int>(m), k, y, n, accumulate);
        if (layer.bias != nullptr) {
            for (int64_t i = 0; i < m; ++i) {
                kernels::add(layer.bias + n0, y + i * n + n0, n1 - n0);
            }
        }
    });
}

// Returns the weights as f32 rows. F32 weights are returned in place; others are converted into
// expanded_, and that pointer holds only until the next conversion refills the buffer.
const float* LinearRunner::expanded(const TensorView& weight) {
    if (weight.type == TensorType::F32) {
        return reinterpret_cast<const float*>(weight.data);
    }
    const int64_t rows = weight.rows();
    expanded_.resize(static_cast<std::size_t>(rows * weight.row_length()));
    float* out = expanded_.data();
    pool_.for_range(rows, 16, [&](int64_t r0, int64_t r1) {
        kernels::rows_to_f32(weight, r0, r1, out + r0 * weight.row_length());
    });
    return out;
}

void LinearRunner::run_blocked(const Linear& layer, const float* x, int64_t m, float* y,
                               bool accumulate) {
    const int64_t k = layer.in_features();
    const int64_t n = layer.out_features();
    const TensorType type = layer.weight.type;
    if (gemm::available()) {
        // These two types are packed directly from the stored rows. Any other type takes a detour
        // through f32 first.
        if (type == TensorType::F32 || type == TensorType::F16) {
            packed_.pack_rows(layer.weight.data, type, n, k, layer.weight.row_bytes(), &pool_);
        } else {
            const float* w = expanded(layer.weight);
            packed_.pack_rows(reinterpret_cast<const std::byte*>(w), TensorType::F32, n, k,
                              static_cast<std::size_t>(k) * sizeof(float), &pool_);
        }
        // The packed weights are finished before this loop starts and are only read in it, so the
        // tasks share them.
        pool_.for_range(m, 16, [&](int64_t m0, int64_t m1) {
            gemm::multiply(m1 - m0, x + m0 * k, k, 1.0f, packed_, y + m0 * n, n, accumulate);
            add_bias(layer, y, m0, m1, n);
        });
        return;
    }
    const float* w = expanded(layer.weight);
    pool_.for_range(m, 16, [&](int64_t m0, int64_t m1) {
        // A factor of 0 replaces y and a factor of 1 adds to it, which is how accumulate reaches
        // this call.
        blas::gemm_nt(m1 - m0, n, k, 1.0f, x + m0 * k, k, w, k, accumulate ? 1.0f : 0.0f,
                      y + m0 * n, n);
        add_bias(layer, y, m0, m1, n);
    });
}

}  // namespace wim_dax::stt::engines::whisper_ggml
