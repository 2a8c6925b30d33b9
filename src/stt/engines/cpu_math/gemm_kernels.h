#pragma once

// What the instruction-set forms of the matrix product share with its front, gemm.cpp; only
// those files include this.

#include <cstdint>

#include "stt/engines/cpu_math/gemm.h"

namespace wim_dax::stt::engines::cpu_math::gemm {

// B's panels as either form stores them.
struct Panels {
    const void* data;
    bool half;
    int64_t n;
    int64_t k;

    int64_t count() const { return (n + kPanelWidth - 1) / kPanelWidth; }
    // Panel p from step t on.
    const void* at(int64_t p, int64_t t) const {
        const int64_t offset = (p * k + t) * kPanelWidth;
        return half ? static_cast<const void*>(static_cast<const uint16_t*>(data) + offset)
                    : static_cast<const void*>(static_cast<const float*>(data) + offset);
    }
};

// Up to this many rows of A, the forms read A in place and stream B once.
inline constexpr int64_t kFewRows = 8;

// Rows [0, rows) and steps [0, depth) of A, scaled, as panels of `tile_rows` rows: depth x
// tile_rows each, zero past the last row.
void pack_a(const float* a, int64_t lda, int64_t rows, int64_t depth, float alpha,
            int64_t tile_rows, float* out);

// C (m x n) = alpha A B, or C += that, then the epilogue, for B in panels.
void multiply_avx512(int64_t m, const float* a, int64_t lda, float alpha, const Panels& b, float* c,
                     int64_t ldc, bool accumulate, const Epilogue& epilogue);
void multiply_avx2(int64_t m, const float* a, int64_t lda, float alpha, const Panels& b, float* c,
                   int64_t ldc, bool accumulate, const Epilogue& epilogue);

void softmax_rows_avx512(float* x, int64_t rows, int64_t n, int64_t ld);

}  // namespace wim_dax::stt::engines::cpu_math::gemm
