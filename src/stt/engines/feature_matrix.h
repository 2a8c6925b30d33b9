/*
 * Holds a table of floats in one contiguous block, so that a row can be handed out as a span
 * without copying.
 */
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace wim_dax::stt::engines {

// A rows × cols matrix of 32-bit floats in row-major order.
struct FeatureMatrix {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<float> values;

    FeatureMatrix() = default;
    FeatureMatrix(std::size_t row_count, std::size_t col_count)
        : rows(row_count), cols(col_count), values(row_count * col_count, 0.0f) {}

    // The span points into `values` and dangles once that vector reallocates; `r` is not checked
    // against `rows`.
    std::span<float> row(std::size_t r) { return std::span(values).subspan(r * cols, cols); }
    std::span<const float> row(std::size_t r) const {
        return std::span(values).subspan(r * cols, cols);
    }
    // With 80 columns, row 2 and column 3 is element 2 * 80 + 3 = 163.
    float at(std::size_t r, std::size_t c) const { return values[r * cols + c]; }
};

}  // namespace wim_dax::stt::engines
