/*
 * Reads the model file's tensors into a Weights, each asked for by name and by the size the
 * network needs. Loader keeps the buffers in lists that Weights owns and puts plain pointers to
 * them in the layers, so a layer is valid only as long as that Weights lives. The first failed
 * read is kept in error_ and turns later requests into empty results; load() looks at it once,
 * after the last tensor, and load_weights then drops the half-filled Weights.
 */
#include "stt/engines/parakeet_tdt/weights.h"

#include <span>

#include <fmt/core.h>

#include "stt/engines/cpu_math/gemm.h"
#include "stt/engines/cpu_math/tensor_types.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

using cpu_math::TensorType;
namespace gemm = cpu_math::gemm;
namespace int8 = cpu_math::int8;

class Loader {
public:
    Loader(ModelFile& file, Weights& weights) : file_(file), w_(weights) {}

    // Returns a pointer into a buffer that Weights owns. After a failure it is null or leads to
    // unfilled values, which do not get out because load() then fails.
    const float* floats(const std::string& name, int64_t elements) {
        if (!error_.empty()) {
            return nullptr;
        }
        auto& values = w_.floats.emplace_back(static_cast<std::size_t>(elements));
        read(name, TensorType::F32, elements, std::as_writable_bytes(std::span(values)));
        return values.data();
    }

    // A linear layer held in f32, with bias `bias` (or none for an empty name).
    Linear f32(const std::string& name, int64_t out, int64_t in, const std::string& bias = "") {
        Linear layer;
        // Row length first, then the number of rows. The file stores only a count of values, so
        // `out` and `in` swapped would pass its check and load a wrongly shaped matrix.
        layer.weight = {TensorType::F32,
                        {in, out, 1, 1},
                        reinterpret_cast<const std::byte*>(floats(name, out * in))};
        if (!bias.empty()) {
            layer.bias = floats(bias, out);
        }
        return layer;
    }

    // An encoder matrix from the type the file holds it in: f16 laid out as panels where our
    // product runs (else read row by row), 8-bit blocks rounded again to the 8-bit rows of the
    // integer product.
    Linear matrix(const std::string& name, int64_t out, int64_t in, const std::string& bias = "") {
        Linear layer;
        // Without this, a later failure would replace the first one's message.
        if (!error_.empty()) {
            return layer;
        }
        const auto stored = file_.tensors().find(name);
        // A tensor that is missing or held in a third type is asked for as F16, so that
        // ModelFile::read words the error.
        const TensorType type =
            stored != file_.tensors().end() && stored->second.type == TensorType::Q8_0
                ? TensorType::Q8_0
                : TensorType::F16;
        const auto bytes = cpu_math::storage_bytes(type, out * in);
        auto storage = std::make_unique<std::byte[]>(bytes);
        if (!read(name, type, out * in, {storage.get(), bytes})) {
            return layer;
        }
        layer.weight = {type, {in, out, 1, 1}, storage.get()};
        if (type == TensorType::Q8_0) {
            layer.int8 = w_.int8
                             .emplace_back(std::make_unique<int8::Weights>(
                                 int8::Weights::from_rows(layer.weight)))
                             .get();
            // `storage` is freed on return in this branch, so the layer must not keep its address;
            // from here on `int8` holds the values.
            layer.weight.data = nullptr;
        } else {
            // Panels take whole groups of kPanelWidth rows: at a width of 16, 1024 rows would make
            // 64 panels and 1000 would leave 8 over. The rearranging is done in place, so
            // half_panels has to be set with it, or the panels would be taken for rows.
            if (gemm::available() && out % gemm::kPanelWidth == 0) {
                gemm::arrange_half_panels(storage.get(), out, in);
                layer.half_panels = true;
            }
            // Moving the unique_ptr leaves the bytes where they are, so layer.weight.data stays
            // right.
            w_.matrices.push_back(std::move(storage));
        }
        if (!bias.empty()) {
            layer.bias = floats(bias, out);
        }
        return layer;
    }

    Norm norm(const std::string& name) {
        return {floats(name + ".weight", kWidth), floats(name + ".bias", kWidth)};
    }

    // An LSTM layer's two matrices, the sum of its two biases on the input one.
    LstmLayer lstm(int l) {
        // The 4 * kPredWidth rows stack an LSTM's three gates and its cell input. `hidden` gets no
        // bias, since the sum on `input` already holds both.
        const std::string prefix = "decoder.lstm.";
        return {
            .input = f32(fmt::format("{}weight_ih_l{}", prefix, l), 4 * kPredWidth, kPredWidth,
                         fmt::format("{}bias_l{}", prefix, l)),
            .hidden = f32(fmt::format("{}weight_hh_l{}", prefix, l), 4 * kPredWidth, kPredWidth)};
    }

    ConformerLayer conformer(int l) {
        const auto p = fmt::format("encoder.layers.{}.", l);
        ConformerLayer layer;
        layer.ff1_norm = norm(p + "norm_feed_forward1");
        layer.attention_norm = norm(p + "norm_self_att");
        layer.conv_norm = norm(p + "norm_conv");
        layer.ff2_norm = norm(p + "norm_feed_forward2");
        layer.out_norm = norm(p + "norm_out");
        layer.ff1_in = matrix(p + "feed_forward1.linear1.weight", 4 * kWidth, kWidth);
        layer.ff1_out = matrix(p + "feed_forward1.linear2.weight", kWidth, 4 * kWidth);
        layer.ff2_in = matrix(p + "feed_forward2.linear1.weight", 4 * kWidth, kWidth);
        layer.ff2_out = matrix(p + "feed_forward2.linear2.weight", kWidth, 4 * kWidth);
        const auto a = p + "self_attn.";
        layer.query = matrix(a + "q_proj.weight", kWidth, kWidth);
        layer.key = matrix(a + "k_proj.weight", kWidth, kWidth);
        layer.value = matrix(a + "v_proj.weight", kWidth, kWidth);
        layer.out = matrix(a + "o_proj.weight", kWidth, kWidth);
        layer.relative = matrix(a + "relative_k_proj.weight", kWidth, kWidth);
        layer.bias_u = floats(a + "bias_u", kWidth);
        layer.bias_v = floats(a + "bias_v", kWidth);
        const auto c = p + "conv.";
        // Gives 2 * kWidth channels for the kWidth filters that follow: a Conformer's gated linear
        // unit uses one half to gate the other.
        layer.conv_in = matrix(c + "pointwise_conv1.weight", 2 * kWidth, kWidth);
        // One filter of kConvKernel values per channel. The batch norm was folded in when the file
        // was made, so no tensor of it is asked for.
        layer.depthwise = floats(c + "depthwise_conv.weight", kWidth * kConvKernel);
        layer.depthwise_bias = floats(c + "depthwise_conv.bias", kWidth);
        layer.conv_out = matrix(c + "pointwise_conv2.weight", kWidth, kWidth);
        return layer;
    }

    Subsampling subsampling() {
        const std::string p = "encoder.subsampling.";
        Subsampling s;
        s.conv0 = floats(p + "layers.0.weight", kSubChannels * 9);
        s.conv0_bias = floats(p + "layers.0.bias", kSubChannels);
        for (int i = 0; i < 2; ++i) {
            // The depthwise layers are numbered 2 and 5, the pointwise ones 3 and 6. A pointwise
            // convolution mixes the channels at one position, so it is held as a linear layer of
            // kSubChannels by kSubChannels.
            const int depthwise = 2 + 3 * i;
            s.depthwise[i] =
                floats(fmt::format("{}layers.{}.weight", p, depthwise), kSubChannels * 9);
            s.depthwise_bias[i] =
                floats(fmt::format("{}layers.{}.bias", p, depthwise), kSubChannels);
            s.pointwise[i] = f32(fmt::format("{}layers.{}.weight", p, depthwise + 1), kSubChannels,
                                 kSubChannels, fmt::format("{}layers.{}.bias", p, depthwise + 1));
        }
        s.out = matrix(p + "linear.weight", kWidth, kSubChannels * 16, p + "linear.bias");
        return s;
    }

    std::expected<void, std::string> load() {
        w_.subsampling = subsampling();
        for (int l = 0; l < kLayers; ++l) {
            w_.layers[l] = conformer(l);
        }
        w_.encoder_projection =
            f32("encoder_projector.weight", kPredWidth, kWidth, "encoder_projector.bias");
        w_.embedding = floats("decoder.embedding.weight", int64_t{kVocab} * kPredWidth);
        w_.lstm = {lstm(0), lstm(1)};
        w_.decoder_projection = f32("decoder.decoder_projector.weight", kPredWidth, kPredWidth,
                                    "decoder.decoder_projector.bias");
        w_.joint = f32("joint.head.weight", kVocab + kDurations, kPredWidth, "joint.head.bias");
        if (!error_.empty()) {
            return std::unexpected(error_);
        }
        return {};
    }

private:
    bool read(const std::string& name, TensorType type, int64_t elements,
              std::span<std::byte> out) {
        if (auto read = file_.read(name, type, elements, out); !read) {
            error_ = read.error();
            return false;
        }
        return true;
    }

    ModelFile& file_;
    Weights& w_;
    std::string error_;
};

}  // namespace

std::expected<std::unique_ptr<Weights>, std::string> load_weights(ModelFile& file) {
    auto weights = std::make_unique<Weights>();
    // Pointers into `floats` stay put as it grows: each vector keeps its own buffer.
    weights->floats.reserve(1024);
    // The loader writes through a reference to the heap object, whose address does not change when
    // the unique_ptr is returned.
    Loader loader(file, *weights);
    if (auto loaded = loader.load(); !loaded) {
        return std::unexpected(loaded.error());
    }
    return weights;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
