#pragma once

// What the instruction-set forms of the 8-bit product share with its front, int8_product.cpp;
// only those files include this.

#include <cstdint>

namespace wim_dax::stt::engines::cpu_math::int8 {

// Up to kTileRows rows of A against one panel of W, over the whole depth.
struct Tile {
    const uint8_t* a;  // the first row
    int64_t lda;
    const float* a_scales;
    int64_t rows;  // 1 to kTileRows
    const int8_t* panel;
    const float* w_scales;
    const int32_t* offsets;
    int64_t depth;
    int64_t cols;       // 1 to kPanelWidth
    const float* bias;  // of the panel's columns, or null
    float* c;
    int64_t ldc;
    bool accumulate;
};

void tile_generic(const Tile& tile);
void tile_avx2(const Tile& tile);
void tile_avx512_vnni(const Tile& tile);

// One row of k values rounded into depth bytes; returns its scale.
float quantise_row_generic(const float* x, int64_t k, int64_t depth, uint8_t* out);
float quantise_row_avx512(const float* x, int64_t k, int64_t depth, uint8_t* out);
float quantise_row_avx2(const float* x, int64_t k, int64_t depth, uint8_t* out);

}  // namespace wim_dax::stt::engines::cpu_math::int8
