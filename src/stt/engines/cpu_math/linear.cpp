#include "stt/engines/cpu_math/linear.h"

#include <algorithm>
#include <atomic>

#include "stt/engines/cpu_math/blas.h"
#include "stt/engines/cpu_math/gemm.h"
#include "stt/engines/cpu_math/kernels.h"

namespace wim_dax::stt::engines::cpu_math {

namespace {

// Columns [n0, n1) of rows [m0, m1) of y (rows of n): the bias added, then GELU when asked.
void finish(const Linear& layer, bool gelu, float* y, int64_t m0, int64_t m1, int64_t n, int64_t n0,
            int64_t n1) {
    for (int64_t i = m0; i < m1; ++i) {
        if (layer.bias != nullptr) {
            kernels::add(layer.bias + n0, y + i * n + n0, n1 - n0);
        }
        if (gelu) {
            kernels::gelu(y + i * n + n0, n1 - n0);
        }
    }
}

// Few input rows are multiplied in groups of output rows that fall on panel edges, so that a
// thread's share of f16 panels is whole panels; two groups at least, as the row kernel likes.
constexpr int64_t kGroup = gemm::kPanelWidth;
constexpr int64_t kMinGroups = 2;

// Rows of C an 8-bit task takes, in whole tiles: a band of the longest rows (4096 bytes) stays
// in a core's second-level cache.
constexpr int64_t kInt8Band = 4 * int8::kTileRows;

int64_t groups(int64_t n) {
    return (n + kGroup - 1) / kGroup;
}

std::atomic<uint64_t> next_normed_id{1};

// This thread's copy of the normed input it last asked for.
struct NormedRows {
    uint64_t id = 0;
    std::vector<float> values;
};
thread_local NormedRows normed_rows;

}  // namespace

LinearInput LinearInput::normed(const float* rows, int64_t m, int64_t width, const float* gain,
                                const float* bias, float eps) {
    LinearInput input(rows);
    input.gain_ = gain;
    input.bias_ = bias;
    input.eps_ = eps;
    input.m_ = m;
    input.width_ = width;
    input.id_ = next_normed_id.fetch_add(1, std::memory_order_relaxed);
    return input;
}

const float* LinearInput::rows() const {
    if (id_ == 0) {
        return rows_;
    }
    NormedRows& own = normed_rows;
    if (own.id != id_) {
        own.values.resize(static_cast<std::size_t>(m_ * width_));
        for (int64_t r = 0; r < m_; ++r) {
            kernels::layer_norm(rows_ + r * width_, own.values.data() + r * width_, width_, gain_,
                                bias_, eps_);
        }
        own.id = id_;
    }
    return own.values.data();
}

void LinearRunner::run(const Linear& layer, const LinearInput& input, int64_t m, float* y,
                       bool accumulate, bool gelu) {
    if (layer.int8 != nullptr) {
        run_int8(layer, input, m, y, accumulate, gelu);
        return;
    }
    if (m <= kRowwiseLimit) {
        run_rowwise(layer, input, m, y, accumulate, gelu);
        return;
    }
    const float* x = input.rows();
    if (rows_in_place(layer)) {
        pool_.for_range(m, gemm::kRowGrain, [&](int64_t m0, int64_t m1) {
            run_row_range(layer, x, m0, m1, y, accumulate, gelu);
        });
        return;
    }
    run_blocked(layer, x, m, y, accumulate, gelu);
}

void LinearRunner::run_row_range(const Linear& layer, const float* x, int64_t r0, int64_t r1,
                                 float* y, bool accumulate, bool gelu) {
    const gemm::HalfPanels panels = layer.panels();
    gemm::multiply(r1 - r0, x + r0 * panels.k, panels.k, panels, y + r0 * panels.n, panels.n,
                   accumulate, {layer.bias, gelu});
}

void LinearRunner::run_rows(const Linear& layer, const LinearInput& input, int64_t m, float* y,
                            int64_t n0, int64_t n1, bool accumulate, bool gelu) {
    const float* x = input.rows();
    const int64_t k = layer.in_features();
    const int64_t n = layer.out_features();
    if (layer.half_panels) {
        gemm::multiply(m, x, k,
                       layer.panels().panels(n0 / gemm::kPanelWidth, n1 / gemm::kPanelWidth),
                       y + n0, n, accumulate, gemm::Epilogue{layer.bias, gelu}.from(n0));
        return;
    }
    kernels::dot_rows(layer.weight, n0, n1, x, static_cast<int>(m), k, y, n, accumulate);
    finish(layer, gelu, y, 0, m, n, n0, n1);
}

void LinearRunner::run_each(std::span<const Linear* const> layers, const LinearInput& x, int64_t m,
                            std::span<float* const> y) {
    const bool any_int8 =
        std::ranges::any_of(layers, [](const Linear* layer) { return layer->int8 != nullptr; });
    if (m > kRowwiseLimit || any_int8) {
        for (std::size_t l = 0; l < layers.size(); ++l) {
            run(*layers[l], x, m, y[l]);
        }
        return;
    }
    int64_t total = 0;
    for (const Linear* layer : layers) {
        total += groups(layer->out_features());
    }
    // Groups [g0, g1) of the layers one after another.
    pool_.for_range(total, kMinGroups, [&](int64_t g0, int64_t g1) {
        int64_t first = 0;
        for (std::size_t l = 0; l < layers.size(); ++l) {
            const Linear& layer = *layers[l];
            const int64_t n = layer.out_features();
            const int64_t begin = std::max(g0 - first, int64_t{0});
            const int64_t end = std::min(g1 - first, groups(n));
            first += groups(n);
            if (begin < end) {
                run_rows(layer, x, m, y[l], begin * kGroup, std::min(end * kGroup, n), false,
                         false);
            }
        }
    });
}

void LinearRunner::run_rowwise(const Linear& layer, const LinearInput& x, int64_t m, float* y,
                               bool accumulate, bool gelu) {
    const int64_t n = layer.out_features();
    pool_.for_range(groups(n), kMinGroups, [&](int64_t g0, int64_t g1) {
        run_rows(layer, x, m, y, g0 * kGroup, std::min(g1 * kGroup, n), accumulate, gelu);
    });
}

void LinearRunner::run_int8(const Linear& layer, const LinearInput& input, int64_t m, float* y,
                            bool accumulate, bool gelu) {
    const int8::Weights& w = *layer.int8;
    int8_rows_.shape(m, w.k());
    pool_.for_range(
        m, 1, [&](int64_t r0, int64_t r1) { int8_rows_.quantise(input.rows(), w.k(), r0, r1); });
    // A task is a band of rows against one panel; a thread's tasks follow one another along
    // the panels of one band, whose rows stay in its cache.
    const int64_t bands = (m + kInt8Band - 1) / kInt8Band;
    const int64_t panels = w.panels();
    pool_.for_range(bands * panels, 1, [&](int64_t t0, int64_t t1) {
        for (int64_t t = t0; t < t1; ++t) {
            const int64_t r0 = t / panels * kInt8Band;
            const int64_t r1 = std::min(r0 + kInt8Band, m);
            const int64_t p = t % panels;
            int8::multiply(int8_rows_, r0, r1, w, p, p + 1, y, w.n(), accumulate, layer.bias);
            const int64_t n0 = p * int8::kPanelWidth;
            finish({}, gelu, y, r0, r1, w.n(), n0, std::min(n0 + int8::kPanelWidth, w.n()));
        }
    });
}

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
                               bool accumulate, bool gelu) {
    const int64_t k = layer.in_features();
    const int64_t n = layer.out_features();
    if (gemm::available()) {
        // The threads pack the panels between them, then share the input rows as for f16
        // panels: split by panels, every thread would pack all of the input for itself.
        packed_.shape(n, k);
        pool_.for_range(packed_.panels(), 1, [&](int64_t p0, int64_t p1) {
            packed_.pack_panels(layer.weight.data, layer.weight.type, layer.weight.row_bytes(), p0,
                                p1);
        });
        pool_.for_range(m, gemm::kRowGrain, [&](int64_t m0, int64_t m1) {
            gemm::multiply(m1 - m0, x + m0 * k, k, 1.0f, packed_, y + m0 * n, n, accumulate,
                           {layer.bias, gelu});
        });
        return;
    }
    const float* w = expanded(layer.weight);
    pool_.for_range(m, 16, [&](int64_t m0, int64_t m1) {
        blas::gemm_nt(m1 - m0, n, k, 1.0f, x + m0 * k, k, w, k, accumulate ? 1.0f : 0.0f,
                      y + m0 * n, n);
        finish(layer, gelu, y, m0, m1, n, 0, n);
    });
}

}  // namespace wim_dax::stt::engines::cpu_math
