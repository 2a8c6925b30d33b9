/*
 * Turns a model file that has been read into memory into the weight structures of the encoder and
 * decoder. Tensors are looked up by name, and the layers hold views into the file's storage, which
 * the model owns; only small tensors needed as f32 get converted copies. Once all views are in
 * place, f16 weights may be rearranged within that same storage into the panel layout of the
 * matrix product. From then on those bytes are no longer plain rows, and the layer's flag or the
 * embedding's panel record says so.
 */
#include "stt/engines/whisper_ggml/model.h"

#include <fmt/format.h>

#include "stt/engines/cpu_math/gemm.h"
#include "stt/engines/cpu_math/kernels.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace kernels = cpu_math::kernels;
using cpu_math::TensorType;

namespace {

// A convolution kernel stored as [out][in][tap] is a matrix of rows of in * taps values.
TensorView as_matrix(TensorView conv) {
    // The innermost dimension comes first: {3, 80, 512} becomes 512 rows of 240 values. The data
    // itself does not move.
    conv.ne = {conv.ne[0] * conv.ne[1], conv.ne[2], 1, 1};
    return conv;
}

}  // namespace

std::expected<std::shared_ptr<const Model>, std::string> Model::load(
    const std::filesystem::path& path, ReadOptions options) {
    auto file = read_model_file(path, options);
    if (!file) {
        return std::unexpected(file.error());
    }
    return std::make_shared<const Model>(std::move(*file));
}

// file_ has to be declared before vocabulary_, because members are initialised in the order of
// declaration and the vocabulary takes its size and words from file_. The words are moved out, so
// file_.words is not to be used afterwards.
Model::Model(ModelFile file)
    : file_(std::move(file)), vocabulary_(file_.hparams.n_vocab, std::move(file_.words)) {
    const auto& h = file_.hparams;
    encoder_.conv1 = {as_matrix(tensor("encoder.conv1.weight")), floats("encoder.conv1.bias")};
    encoder_.conv2 = {as_matrix(tensor("encoder.conv2.weight")), floats("encoder.conv2.bias")};
    encoder_.positions = floats("encoder.positional_embedding");
    for (int i = 0; i < h.n_audio_layer; ++i) {
        const std::string prefix = fmt::format("encoder.blocks.{}.", i);
        encoder_.layers.push_back({attention(prefix + "attn"), layer_norm(prefix + "mlp_ln"),
                                   linear(prefix + "mlp.0", true), linear(prefix + "mlp.2", true)});
    }
    encoder_.final_norm = layer_norm("encoder.ln_post");
    decoder_.token_embedding = tensor("decoder.token_embedding.weight");
    decoder_.positions = floats("decoder.positional_embedding");
    for (int i = 0; i < h.n_text_layer; ++i) {
        const std::string prefix = fmt::format("decoder.blocks.{}.", i);
        decoder_.layers.push_back({attention(prefix + "attn"), attention(prefix + "cross_attn"),
                                   layer_norm(prefix + "mlp_ln"), linear(prefix + "mlp.0", true),
                                   linear(prefix + "mlp.2", true)});
    }
    decoder_.final_norm = layer_norm("decoder.ln");
    // Comes last because it works on the layers filled in above and sets flags in them.
    arrange_panels();
}

// f16 weights are laid out once for our own product, which then neither packs nor
// converts them per call, and streams them in a step of the decoder.
void Model::arrange_panels() {
    // Without our own product nothing would read panels, so all weights stay as rows.
    if (!gemm::available()) {
        return;
    }
    arrange_panels(encoder_.conv1);
    arrange_panels(encoder_.conv2);
    for (auto& layer : encoder_.layers) {
        for (Linear* linear : {&layer.attention.query, &layer.attention.key, &layer.attention.value,
                               &layer.attention.out, &layer.mlp_in, &layer.mlp_out}) {
            arrange_panels(*linear);
        }
    }
    for (auto& layer : decoder_.layers) {
        for (Linear* linear : {&layer.attention.query, &layer.attention.key, &layer.attention.value,
                               &layer.attention.out, &layer.cross_attention.query,
                               &layer.cross_attention.key, &layer.cross_attention.value,
                               &layer.cross_attention.out, &layer.mlp_in, &layer.mlp_out}) {
            arrange_panels(*linear);
        }
    }
    // All but the last rows of the vocabulary's, which are not a whole panel.
    TensorView& embedding = decoder_.token_embedding;
    if (embedding.type == TensorType::F16) {
        // The division rounds down to whole panels. If a panel were 16 rows wide, 51865 rows would
        // give 51856 in panels and leave 9 as rows.
        decoder_.embedding_panels = {embedding.data,
                                     embedding.rows() / gemm::kPanelWidth * gemm::kPanelWidth,
                                     embedding.row_length()};
        gemm::arrange_half_panels(writable(embedding), decoder_.embedding_panels.n,
                                  embedding.row_length());
    }
}

// Leaves a layer as rows unless it is f16 and its outputs fill whole panels. The rearrangement is
// in place, so it must happen once per layer, and half_panels must be set along with it so that
// the bytes are read in the right order.
void Model::arrange_panels(Linear& layer) {
    const int64_t n = layer.out_features();
    if (layer.weight.type != TensorType::F16 || n % gemm::kPanelWidth != 0) {
        return;
    }
    gemm::arrange_half_panels(writable(layer.weight), n, layer.in_features());
    layer.half_panels = true;
}

// The model's own copy of the file's bytes: rearranged in place, so it takes no memory.
std::byte* Model::writable(const TensorView& view) {
    // The offset from the start of the storage gives a mutable pointer without a const_cast. The
    // view must therefore point into file_.storage, not into converted_.
    return file_.storage.get() + (view.data - file_.storage.get());
}

const TensorView& Model::tensor(const std::string& name) const {
    return file_.tensors.at(name);  // the reader has checked that every tensor is there
}

// The pointer stays valid as long as the model: it leads either into the file's storage or into a
// vector in converted_. When converted_ grows, its inner vectors are moved and keep their buffers,
// so pointers handed out earlier still hold.
const float* Model::floats(const std::string& name) {
    const TensorView& view = tensor(name);
    if (view.type == TensorType::F32) {
        return reinterpret_cast<const float*>(view.data);
    }
    auto& values =
        converted_.emplace_back(static_cast<std::size_t>(view.rows() * view.row_length()));
    kernels::rows_to_f32(view, 0, view.rows(), values.data());
    return values.data();
}

LayerNorm Model::layer_norm(const std::string& prefix) {
    return {floats(prefix + ".weight"), floats(prefix + ".bias")};
}

// A null bias marks a layer that has none, and its bias tensor is then never looked up.
Linear Model::linear(const std::string& prefix, bool has_bias) {
    return {tensor(prefix + ".weight"), has_bias ? floats(prefix + ".bias") : nullptr};
}

// The norm's name extends the prefix itself while the projections are nested below it:
// "encoder.blocks.0.attn" leads to "encoder.blocks.0.attn_ln.weight" and
// "encoder.blocks.0.attn.query.weight". The key projection alone has no bias.
Attention Model::attention(const std::string& prefix) {
    return {layer_norm(prefix + "_ln"), linear(prefix + ".query", true),
            linear(prefix + ".key", false), linear(prefix + ".value", true),
            linear(prefix + ".out", true)};
}

}  // namespace wim_dax::stt::engines::whisper_ggml
