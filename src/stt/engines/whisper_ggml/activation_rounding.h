#pragma once

// ggml multiplies block-quantised weights by activations that it first quantises to eight bits
// itself: blocks of 32 values with an f16 scale for the 32-value types, blocks of 256 with an f32
// scale for the k-quants. Rounding our activations the same way before such a product gives
// whisper.cpp's numbers for the same model file, not merely close ones.

#include <cstdint>

#include "stt/engines/whisper_ggml/tensor_types.h"

namespace wim_dax::stt::engines::whisper_ggml {

constexpr bool rounds_activations(TensorType weight_type) {
    return !is_plain(weight_type);
}

// Rows [0, m) of x, each of k values (a multiple of the weight type's block), rounded into out.
void round_activations(TensorType weight_type, const float* x, int64_t m, int64_t k, float* out);

}  // namespace wim_dax::stt::engines::whisper_ggml
