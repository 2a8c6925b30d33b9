#pragma once

// Small checkpoints in NVIDIA's layout (tokenizer.json and model.safetensors), for the tests of
// making the engine's model file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wim_dax::stt::engines::parakeet_tdt::test {

struct HubTensor {
    std::string name;
    std::vector<int64_t> shape;
    std::vector<float> values;  // none for the batch norm's integer counter
};

inline const std::string kConv = "encoder.layers.0.conv.";
inline const std::string kMatrix = "encoder.layers.0.feed_forward1.linear1.weight";
inline constexpr float kEps = 1e-5f;

// Two rows of one 8-bit block each, every value exact in f16.
std::vector<float> matrix_values();

// A depthwise filter with its batch norm (channel 0 scaled by 2 / sqrt(4), channel 1 by
// 3 / sqrt(1)), the LSTM's two biases, one encoder matrix and one plain vector.
std::vector<HubTensor> hub_tensors();

// Each tensor as F32 values, or as an I64 counter when it has neither values nor dimensions;
// `shape` is written as given, whatever the number of values.
void write_safetensors(const std::filesystem::path& path, const std::vector<HubTensor>& tensors);

// Three pieces, the last of them special.
inline constexpr const char* kTokenizer =
    R"({"model": {"vocab": {"\u2581a": 0, "b": 1, "<unk>": 2}},
                   "added_tokens": [{"id": 2, "special": true}]})";

}  // namespace wim_dax::stt::engines::parakeet_tdt::test
