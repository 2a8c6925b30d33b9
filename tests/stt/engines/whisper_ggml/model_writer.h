#pragma once

// Writes ggml Whisper model files with random weights, for tests and benchmarks.

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "stt/engines/cpu_math/tensor_types.h"
#include "stt/engines/whisper_ggml/model_file.h"

namespace wim_dax::stt::engines::whisper_ggml::test {

using cpu_math::dequantize;
using cpu_math::TensorType;

struct ModelShape {
    int32_t n_vocab = 51865;  // multilingual; 51864 is English-only
    int32_t n_audio_ctx = 1500;
    int32_t n_state = 64;
    int32_t n_head = 2;
    int32_t n_audio_layer = 2;
    int32_t n_text_ctx = 64;
    int32_t n_text_layer = 2;
    int32_t n_mels = 80;
};

// The shapes of the catalogue's two smallest models.
ModelShape tiny_shape();
ModelShape base_shape();

Hparams hparams_of(const ModelShape& shape, TensorType weight_type);

struct WriterOptions {
    TensorType weight_type = TensorType::F16;  // matrices whose rows fit the type's blocks
    uint32_t seed = 1;
    // Texts of the first tokens; the writer's default is a small English-like vocabulary.
    std::vector<std::string> words;
    // Dimensions to store a tensor with instead of its own, for damaged files: its values are
    // made for these dimensions.
    std::map<std::string, std::vector<int64_t>> dims;
};

// The vocabulary the writer uses when none is given: the bytes 0-255 as single tokens, then some
// words, blanks and punctuation.
std::vector<std::string> default_words();

void write_model(const std::filesystem::path& path, const ModelShape& shape,
                 const WriterOptions& options = {});

// A tensor written with a dimension of 1 more or less than its own: the same values, which the
// engine would read as rows of another length.
struct ReshapedTensor {
    const char* case_name;
    const char* tensor;
    std::vector<int64_t> dims;
    const char* needed;  // the dimensions the reader asks for instead

    // What the reader's sentence says of it, after naming the file.
    std::string refusal() const;
    friend void PrintTo(const ReshapedTensor& c, std::ostream* out) { *out << c.tensor; }
};

// In the default shape (64 wide): the reshapes that made the engine write past its buffers, and a
// bias with an extra dimension.
std::vector<ReshapedTensor> writing_past_the_end();

// The default shape's model in f16, with `reshaped` stored with its dimensions.
void write_reshaped_model(const std::filesystem::path& path, const ReshapedTensor& reshaped);

// Stores f32 values in a type (the inverse of dequantize, up to rounding).
std::vector<std::byte> quantize(TensorType type, const std::vector<float>& values);

// A model file of the fixture cache, written once per shape and options.
std::filesystem::path cached_model(const ModelShape& shape, const WriterOptions& options = {});

}  // namespace wim_dax::stt::engines::whisper_ggml::test
