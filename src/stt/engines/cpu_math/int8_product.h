#pragma once

// Matrix products in 8-bit integers: the weights rounded once, at load, to int8 with a scale per
// output row and laid out in panels for the integer dot product of AVX-512 VNNI (vpdpbusd: four
// products of unsigned by signed bytes summed into each 32-bit lane), times input rows rounded
// to int8 with a scale per row as they come. The sums are exact in 32 bits; the two scales are
// applied once to each value of C. Processors without VNNI take the same layout through AVX2's
// 16-bit products, those without AVX2 through plain loops.

#include <cstdint>
#include <vector>

#include "stt/engines/cpu_math/tensor_types.h"

namespace wim_dax::stt::engines::cpu_math::int8 {

inline constexpr int64_t kPanelWidth = 32;  // columns of C per panel
inline constexpr int64_t kStep = 4;         // values of k summed in each 32-bit lane
inline constexpr int64_t kTileRows = 12;    // rows of C per kernel call
// An input value's offset in its unsigned byte: the rounded value is the byte less this.
inline constexpr int kOffset = 128;

// The forms of the product, as kernels::kernel_family() allows them on this processor.
enum class Form { Generic, Avx2, Avx512Vnni };
Form form();

class Weights {
public:
    // n rows of k values of any stored type, each row rounded with its own scale.
    static Weights from_rows(const TensorView& rows);

    int64_t n() const { return n_; }
    int64_t k() const { return k_; }
    // k rounded up to whole steps.
    int64_t depth() const { return (k_ + kStep - 1) / kStep * kStep; }
    int64_t panels() const { return (n_ + kPanelWidth - 1) / kPanelWidth; }
    // Panel p: depth / kStep steps of kPanelWidth lanes of kStep values, zero past row n and
    // value k.
    const int8_t* panel(int64_t p) const { return values_.data() + p * depth() * kPanelWidth; }
    // Per column of C, from column p kPanelWidth of panel p on: the scale, and kOffset times
    // the sum of the column's rounded values (what the offset of the inputs adds to each sum).
    const float* scales(int64_t p) const { return scales_.data() + p * kPanelWidth; }
    const int32_t* offsets(int64_t p) const { return offsets_.data() + p * kPanelWidth; }

private:
    int64_t n_ = 0;
    int64_t k_ = 0;
    std::vector<int8_t> values_;
    std::vector<float> scales_;
    std::vector<int32_t> offsets_;
};

// Input rows rounded to int8, each with its own scale (its largest magnitude over 127), held
// offset by kOffset in unsigned bytes, depth values a row with zeros past k.
class Rows {
public:
    void shape(int64_t m, int64_t k);
    // Rows [r0, r1) of x (rows ldx apart); from any thread for disjoint ranges.
    void quantise(const float* x, int64_t ldx, int64_t r0, int64_t r1);

    int64_t m() const { return m_; }
    int64_t depth() const { return depth_; }
    const uint8_t* row(int64_t i) const { return values_.data() + i * depth_; }
    const float* scales() const { return scales_.data(); }

private:
    int64_t m_ = 0;
    int64_t k_ = 0;
    int64_t depth_ = 0;
    std::vector<uint8_t> values_;
    std::vector<float> scales_;
};

// Rows [r0, r1) and panels [p0, p1) of C (rows ldc apart, panel p from column p kPanelWidth):
// C = A W^T + bias, or C += that when `accumulate` is set; bias has a value per column, or is
// null.
void multiply(const Rows& a, int64_t r0, int64_t r1, const Weights& w, int64_t p0, int64_t p1,
              float* c, int64_t ldc, bool accumulate, const float* bias);

}  // namespace wim_dax::stt::engines::cpu_math::int8
