#pragma once

// Our own single-precision matrix product for processors with AVX2 and FMA (or AVX-512), where
// it runs well ahead of OpenBLAS's sgemm: B is packed once into column panels (expanding stored
// weights on the way), or f16 weights are laid out so at load and converted in registers; the
// panels are shared, and each thread multiplies its own rows of A by them. Processors without
// AVX2 keep OpenBLAS.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "stt/engines/cpu_math/tensor_types.h"

namespace wim_dax::stt::engines::cpu_math::gemm {

// The forms of the product: those of kernels::kernel_family(), with None for the generic one.
enum class Family { None, Avx2, Avx512 };

Family family();
// "AVX-512", "AVX2", or "OpenBLAS" where the product is not ours.
std::string_view family_name();
// Whether this processor runs one of our forms.
bool available();

inline constexpr int64_t kPanelWidth = 32;
// Rows of A that fill whole tiles of every form of the product (six or twelve rows a tile):
// threads that share A's rows in multiples of it leave no tile part empty.
inline constexpr int64_t kRowGrain = 12;

// What the product does to each value of C once it is complete: the bias is added, then GELU.
struct Epilogue {
    const float* bias = nullptr;  // n values, or none
    bool gelu = false;

    // The same for the columns from `column` on.
    Epilogue from(int64_t column) const {
        return {bias != nullptr ? bias + column : nullptr, gelu};
    }
};

// The first address from `p` on where panels start a cache line, as vector loads across two
// lines cost twice; at most kPanelSlack values on.
inline constexpr std::size_t kPanelSlack = 15;
float* align_panels(float* p);

class PackedB {
public:
    // B as n rows of k values of any stored type (rows `row_bytes` apart), for C = A B^T:
    // quantised rows are expanded straight into the panels.
    void pack_rows(const std::byte* data, TensorType type, int64_t n, int64_t k,
                   std::size_t row_bytes);
    // The same in parts: shape() on one thread, then pack_panels() of the matrix's panels
    // [p0, p1), from any thread for disjoint ranges.
    void shape(int64_t n, int64_t k);
    void pack_panels(const std::byte* data, TensorType type, std::size_t row_bytes, int64_t p0,
                     int64_t p1);
    // B as k rows of n floats, `ld` apart, for C = A B.
    void pack_columns(const float* b, int64_t k, int64_t n, int64_t ld);

    int64_t n() const { return n_; }
    int64_t k() const { return k_; }
    // Panel p: k steps of kPanelWidth values, zero past column n.
    const float* panel(int64_t p) const { return data_ + p * k_ * kPanelWidth; }
    int64_t panels() const { return (n_ + kPanelWidth - 1) / kPanelWidth; }

    // Values the panels of an n x k matrix take.
    static std::size_t size(int64_t n, int64_t k);
    // Packs into `storage` from now on instead of a buffer of its own; it must hold size(n, k)
    // values for every matrix packed, from a start that align_panels gave. Null goes back to the
    // own buffer.
    void place(float* storage) { placed_ = storage; }

private:
    std::vector<float> own_;
    float* placed_ = nullptr;
    float* data_ = nullptr;
    int64_t n_ = 0;
    int64_t k_ = 0;
};

// f16 weights laid out once, at load, as PackedB lays out its panels (n a multiple of
// kPanelWidth): the product converts them in its registers.
struct HalfPanels {
    const std::byte* data = nullptr;
    int64_t n = 0;
    int64_t k = 0;

    // Panels [p0, p1), columns [p0, p1) kPanelWidth, as a matrix of their own.
    HalfPanels panels(int64_t p0, int64_t p1) const {
        return {data + p0 * k * kPanelWidth * 2, (p1 - p0) * kPanelWidth, k};
    }
};

// Rewrites n rows of k halves as HalfPanels, in place; n must be a multiple of kPanelWidth.
void arrange_half_panels(std::byte* data, int64_t n, int64_t k);

// Row j of the matrix laid out in `b`, as floats.
void panel_row(const HalfPanels& b, int64_t j, float* out);

// C (m x n) = A (m x k) B^T for weights B of n rows, or C += that, then the epilogue. Up to
// eight rows of A are read in place and B streamed once; these give the same bits as more rows.
void multiply(int64_t m, const float* a, int64_t lda, const HalfPanels& b, float* c, int64_t ldc,
              bool accumulate, const Epilogue& epilogue = {});

// C (m x n) = alpha A (m x k) B, or C += that when `accumulate` is set, then the epilogue; on
// the calling thread.
void multiply(int64_t m, const float* a, int64_t lda, float alpha, const PackedB& b, float* c,
              int64_t ldc, bool accumulate, const Epilogue& epilogue = {});

// kernels::softmax of each row, with the same bits (in vectors twice as wide with AVX-512).
void softmax_rows(float* x, int64_t rows, int64_t n, int64_t ld);

}  // namespace wim_dax::stt::engines::cpu_math::gemm
