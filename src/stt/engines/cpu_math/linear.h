#pragma once

// A linear layer with weights in their stored type: y = x w^T + bias.

#include <cstdint>
#include <span>
#include <vector>

#include "stt/engines/cpu_math/gemm.h"
#include "stt/engines/cpu_math/int8_product.h"
#include "stt/engines/cpu_math/tensor_types.h"
#include "stt/engines/cpu_math/thread_pool.h"

namespace wim_dax::stt::engines::cpu_math {

struct Linear {
    TensorView weight;            // rows of in_features, one per output
    const float* bias = nullptr;  // out_features values, or none
    bool half_panels = false;     // f16 weights laid out as gemm::HalfPanels instead of rows
    // The weights rounded to 8 bits, which the layer multiplies by instead of `weight`, whose
    // type and shape stay.
    const int8::Weights* int8 = nullptr;

    int64_t in_features() const { return weight.row_length(); }
    int64_t out_features() const { return weight.rows(); }
    // The weights as panels, when half_panels is set.
    gemm::HalfPanels panels() const { return {weight.data, out_features(), in_features()}; }
};

// The input rows of a linear layer: rows as they are, or the layer norm of rows, which each
// thread of a job makes for itself the first time it asks, so that the threads need not wait
// for one of them to make it for all. A thread holds one normed input at a time: asking for
// another's rows takes the place of the first.
class LinearInput {
public:
    LinearInput(const float* rows) : rows_(rows) {}  // NOLINT: plain rows convert
    static LinearInput normed(const float* rows, int64_t m, int64_t width, const float* gain,
                              const float* bias, float eps);

    // m rows of the input's width, on the calling thread.
    const float* rows() const;

private:
    const float* rows_ = nullptr;
    const float* gain_ = nullptr;
    const float* bias_ = nullptr;
    float eps_ = 0.0f;
    int64_t m_ = 0;
    int64_t width_ = 0;
    uint64_t id_ = 0;  // 0 for rows as they are
};

// Up to this many input rows, the threads share the weights' rows (or f16 panels), which are
// read in place; above it they share the input rows, and stored weights are expanded to f32
// panels once per call for the matrix-product routine.
inline constexpr int64_t kRowwiseLimit = 8;

class LinearRunner {
public:
    explicit LinearRunner(ThreadPool& pool) : pool_(pool) {}

    // y (m x out) = x (m x in) w^T + bias, or y += that when `accumulate` is set; with `gelu`,
    // y = GELU(x w^T + bias).
    void run(const Linear& layer, const LinearInput& x, int64_t m, float* y,
             bool accumulate = false, bool gelu = false);
    // y[l] = x w_l^T + bias_l for each layer l, all of the same input width: for few rows in
    // one job of the pool, whose threads share the rows of all the layers.
    void run_each(std::span<const Linear* const> layers, const LinearInput& x, int64_t m,
                  std::span<float* const> y);

    // Whether any range of many rows goes through `layer` on the calling thread as the layer
    // stands, with no job of the pool's first: then one job can take its ranges of rows through
    // several layers in turn.
    static bool rows_in_place(const Linear& layer) { return layer.half_panels; }
    // Rows [r0, r1) of y for a layer that rows_in_place allows, on the calling thread.
    static void run_row_range(const Linear& layer, const float* x, int64_t r0, int64_t r1, float* y,
                              bool accumulate = false, bool gelu = false);

    // Columns [n0, n1) of y for few rows, on the calling thread; on panel edges when the layer
    // has panels.
    static void run_rows(const Linear& layer, const LinearInput& x, int64_t m, float* y, int64_t n0,
                         int64_t n1, bool accumulate = false, bool gelu = false);

    ThreadPool& pool() { return pool_; }

private:
    void run_rowwise(const Linear& layer, const LinearInput& x, int64_t m, float* y,
                     bool accumulate, bool gelu);
    void run_blocked(const Linear& layer, const float* x, int64_t m, float* y, bool accumulate,
                     bool gelu);
    void run_int8(const Linear& layer, const LinearInput& x, int64_t m, float* y, bool accumulate,
                  bool gelu);
    const float* expanded(const TensorView& weight);

    ThreadPool& pool_;
    std::vector<float> expanded_;
    gemm::PackedB packed_;
    int8::Rows int8_rows_;
};

}  // namespace wim_dax::stt::engines::cpu_math
