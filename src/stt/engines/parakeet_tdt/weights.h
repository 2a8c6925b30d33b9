#pragma once

// Parakeet TDT 0.6B's weights from the engine's model file: the encoder's matrices held in f16
// for our product, or, from q8_0 blocks, in the 8-bit rows of the integer product; the
// subsampling's convolutions, the prediction and joint networks in f32; the convolution modules'
// batch norms already folded into their depthwise filters.

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "stt/engines/cpu_math/linear.h"
#include "stt/engines/parakeet_tdt/model_file.h"

namespace wim_dax::stt::engines::parakeet_tdt {

using cpu_math::Linear;

inline constexpr int kWidth = 1024;
inline constexpr int kHeads = 8;
inline constexpr int kHeadDim = kWidth / kHeads;
inline constexpr int kLayers = 24;
inline constexpr int kConvKernel = 9;
inline constexpr int kSubChannels = 256;
inline constexpr int kPredWidth = 640;
inline constexpr int kVocab = 8193;  // the last is the blank
inline constexpr int kBlank = 8192;
inline constexpr int kDurations = 5;  // 0 to 4 frames

struct Norm {
    const float* gain = nullptr;
    const float* bias = nullptr;
};

struct ConformerLayer {
    Norm ff1_norm, attention_norm, conv_norm, ff2_norm, out_norm;
    Linear ff1_in, ff1_out, ff2_in, ff2_out;
    Linear query, key, value, out, relative;
    const float* bias_u = nullptr;  // kHeads rows of kHeadDim
    const float* bias_v = nullptr;
    Linear conv_in;                    // to 2 kWidth, halves of a gated linear unit
    const float* depthwise = nullptr;  // kWidth rows of kConvKernel, batch norm folded in
    const float* depthwise_bias = nullptr;
    Linear conv_out;
};

struct Subsampling {
    const float* conv0 = nullptr;  // kSubChannels filters of 3 x 3 on the one input channel
    const float* conv0_bias = nullptr;
    std::array<const float*, 2> depthwise{};  // kSubChannels filters of 3 x 3 each
    std::array<const float*, 2> depthwise_bias{};
    std::array<Linear, 2> pointwise;  // kSubChannels to kSubChannels
    Linear out;                       // kSubChannels x 16 to kWidth
};

struct LstmLayer {
    Linear input;   // 4 kPredWidth gates (i, f, g, o), both biases added
    Linear hidden;  // the same gates from the previous output
};

struct Weights {
    Subsampling subsampling;
    std::array<ConformerLayer, kLayers> layers;
    Linear encoder_projection;         // kWidth to kPredWidth
    const float* embedding = nullptr;  // kVocab rows of kPredWidth
    std::array<LstmLayer, 2> lstm;
    Linear decoder_projection;  // kPredWidth to kPredWidth
    Linear joint;               // kPredWidth to kVocab + kDurations

    // Every tensor's values.
    std::vector<std::vector<float>> floats;
    std::vector<std::unique_ptr<std::byte[]>> matrices;          // the encoder's in f16
    std::vector<std::unique_ptr<cpu_math::int8::Weights>> int8;  // or in 8 bits
};

// Fails with a sentence naming the tensor that is missing or of the wrong size or type.
std::expected<std::unique_ptr<Weights>, std::string> load_weights(ModelFile& file);

}  // namespace wim_dax::stt::engines::parakeet_tdt
