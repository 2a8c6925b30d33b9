#include "stt/engines/whisper_ggml/activation_rounding.h"

#include <algorithm>
#include <cmath>

namespace wim_dax::stt::engines::whisper_ggml {
namespace {

// Eight bits against the largest magnitude, to nearest (ties to even), times the f16 scale.
void round_block_of_32(const float* x, float* out) {
    float largest = 0.0f;
    for (int j = 0; j < 32; ++j) {
        largest = std::max(largest, std::abs(x[j]));
    }
    const float scale = half_to_float(float_to_half(largest / 127.0f));
    // A scale that f16 takes as zero zeroes the block's share of the product, whatever the
    // rounded values (whose inverse scale may not even be finite).
    if (scale == 0.0f) {
        std::fill(out, out + 32, 0.0f);
        return;
    }
    const float inverse = 127.0f / largest;
    for (int j = 0; j < 32; ++j) {
        out[j] = std::nearbyint(x[j] * inverse) * scale;
    }
}

// The value of largest magnitude maps to -127, the scale stays f32.
void round_block_of_256(const float* x, float* out) {
    float largest = 0.0f;
    float signed_largest = 0.0f;
    for (int j = 0; j < 256; ++j) {
        if (std::abs(x[j]) > largest) {
            largest = std::abs(x[j]);
            signed_largest = x[j];
        }
    }
    const float inverse = -127.0f / signed_largest;
    if (largest == 0.0f || !std::isfinite(inverse)) {
        std::fill(out, out + 256, 0.0f);
        return;
    }
    const float scale = 1.0f / inverse;
    for (int j = 0; j < 256; ++j) {
        out[j] = std::min(127.0f, std::nearbyint(inverse * x[j])) * scale;
    }
}

}  // namespace

void round_activations(TensorType weight_type, const float* x, int64_t m, int64_t k, float* out) {
    const bool k_quant = type_info(weight_type).block_size == 256;
    const int64_t block = k_quant ? 256 : 32;
    for (int64_t at = 0; at + block <= m * k; at += block) {
        if (k_quant) {
            round_block_of_256(x + at, out + at);
        } else {
            round_block_of_32(x + at, out + at);
        }
    }
}

}  // namespace wim_dax::stt::engines::whisper_ggml
