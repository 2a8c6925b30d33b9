#pragma once

// Reading a ggml Whisper model file: header, mel filters, vocabulary and tensors, each checked
// against the file's size and the model's shape before anything is allocated from its numbers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stt/engines/cpu_math/tensor_types.h"

namespace wim_dax::stt::engines::whisper_ggml {

using cpu_math::TensorType;
using cpu_math::TensorView;

inline constexpr uint32_t kGgmlMagic = 0x67676d6c;
inline constexpr int kFftBins = 201;  // 400-sample frames

struct Hparams {
    int32_t n_vocab = 0;
    int32_t n_audio_ctx = 0;
    int32_t n_audio_state = 0;
    int32_t n_audio_head = 0;
    int32_t n_audio_layer = 0;
    int32_t n_text_ctx = 0;
    int32_t n_text_state = 0;
    int32_t n_text_head = 0;
    int32_t n_text_layer = 0;
    int32_t n_mels = 0;
    int32_t ftype = 0;
};

// A tensor the model needs, with its shape as the engine uses it, row length first.
struct TensorSpec {
    std::string name;
    std::vector<int64_t> shape;
};

std::vector<TensorSpec> whisper_tensor_specs(const Hparams& hparams);

// The dimensions a ggml file stores the tensor with, exactly: the convolutions' biases are
// columns [1, n], as whisper.cpp writes them; every other tensor has its shape.
std::vector<int64_t> stored_dims(const TensorSpec& spec);

struct ModelFile {
    Hparams hparams;
    std::vector<float> mel_filters;  // n_mels rows of kFftBins
    std::vector<std::string> words;  // the stored vocabulary, by token id
    std::map<std::string, TensorView, std::less<>> tensors;
    std::shared_ptr<std::byte[]> storage;  // holds every tensor's data
    std::size_t storage_bytes = 0;
    std::uintmax_t file_bytes = 0;
};

struct ReadOptions {
    // When set, f16 matrices are held in memory in this block type, as a file quantised to it
    // would store them: less memory for the weights, at the quantised file's accuracy.
    std::optional<TensorType> matrices_as;
};

// Fails with a complete sentence naming the file and what is wrong with it.
std::expected<ModelFile, std::string> read_model_file(const std::filesystem::path& path,
                                                      ReadOptions options = {});

}  // namespace wim_dax::stt::engines::whisper_ggml
