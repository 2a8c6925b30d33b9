#pragma once

// A loaded Whisper model: its hyper-parameters, vocabulary, mel filters and the weights of each
// layer, viewed in the type they were stored in.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "stt/engines/cpu_math/gemm.h"
#include "stt/engines/cpu_math/linear.h"
#include "stt/engines/whisper_ggml/model_file.h"
#include "stt/engines/whisper_ggml/vocabulary.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace gemm = cpu_math::gemm;
using cpu_math::Linear;
using cpu_math::TensorView;

struct LayerNorm {
    const float* gain = nullptr;
    const float* bias = nullptr;
};

struct Attention {
    LayerNorm norm;
    Linear query;
    Linear key;
    Linear value;
    Linear out;
};

struct EncoderLayer {
    Attention attention;
    LayerNorm mlp_norm;
    Linear mlp_in;
    Linear mlp_out;
};

struct DecoderLayer {
    Attention attention;
    Attention cross_attention;
    LayerNorm mlp_norm;
    Linear mlp_in;
    Linear mlp_out;
};

struct EncoderWeights {
    Linear conv1;  // rows of (mel bin, tap) pairs: a convolution as a product with im2col input
    Linear conv2;
    const float* positions = nullptr;  // n_audio_ctx rows
    std::vector<EncoderLayer> layers;
    LayerNorm final_norm;
};

struct DecoderWeights {
    TensorView token_embedding;  // also the output projection
    // Its first rows, laid out as panels when it is f16 (none otherwise); the rest stay rows.
    gemm::HalfPanels embedding_panels;
    const float* positions = nullptr;  // n_text_ctx rows
    std::vector<DecoderLayer> layers;
    LayerNorm final_norm;
};

class Model {
public:
    static std::expected<std::shared_ptr<const Model>, std::string> load(
        const std::filesystem::path& path, ReadOptions options = {});

    const Hparams& hparams() const { return file_.hparams; }
    const Vocabulary& vocabulary() const { return vocabulary_; }
    const std::vector<float>& mel_filters() const { return file_.mel_filters; }
    const EncoderWeights& encoder() const { return encoder_; }
    const DecoderWeights& decoder() const { return decoder_; }
    bool is_multilingual() const { return vocabulary_.is_multilingual(); }
    std::uintmax_t file_bytes() const { return file_.file_bytes; }
    std::size_t weight_bytes() const { return file_.storage_bytes; }

    explicit Model(ModelFile file);

private:
    const TensorView& tensor(const std::string& name) const;
    const float* floats(const std::string& name);
    LayerNorm layer_norm(const std::string& prefix);
    Linear linear(const std::string& prefix, bool has_bias);
    Attention attention(const std::string& prefix);
    void arrange_panels();
    void arrange_panels(Linear& layer);
    std::byte* writable(const TensorView& view);

    ModelFile file_;
    Vocabulary vocabulary_;
    std::vector<std::vector<float>> converted_;  // small tensors that were not stored as f32
    EncoderWeights encoder_;
    DecoderWeights decoder_;
};

}  // namespace wim_dax::stt::engines::whisper_ggml
