/*
 * Converts a checkpoint directory's tokenizer and weights into one model file. kind_of decides
 * from a tensor's name how it is treated, and the checks, the size total and the writing all go by
 * that one choice. Making first checks and sums every tensor, then writes the header and the
 * tensors, and commits last, so an error or a cancellation returns before the commit. Tensors
 * folded into another are passed over in their own turn and read by name when their partner is
 * written.
 */
#include "stt/engines/parakeet_tdt/make_model_file.h"

#include <cmath>
#include <new>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/text/printable_bytes.h"
#include "stt/engines/cpu_math/quantize.h"
#include "stt/engines/cpu_math/safetensors_file.h"
#include "stt/engines/parakeet_tdt/model_file.h"
#include "stt/engines/parakeet_tdt/tokens.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

using cpu_math::SafetensorsFile;
using cpu_math::StoredTensor;

// Must sit under the square root with the variance, as in the batch norm being folded; it also
// keeps a variance of zero from dividing by zero.
constexpr float kBatchNormEps = 1e-5f;

// What becomes of a checkpoint tensor in the made file.
enum class Kind {
    Skip,      // folded into another, or not used
    Matrix,    // an encoder matrix, in the weight type asked for
    Float,     // as it is
    Depthwise  // a depthwise filter, its batch norm folded in; with the norm's shift as bias
};

constexpr std::string_view kLstmInputBias = "decoder.lstm.bias_ih_l";
constexpr std::string_view kLstmHiddenBias = "decoder.lstm.bias_hh_l";

// Only weights qualify, so a bias of the same layer stays in floats. The leading dots matter: a
// name with "norm_feed_forward" does not match ".feed_forward", while ".pointwise_conv" also
// matches numbered names such as ".pointwise_conv1".
bool encoder_matrix(std::string_view name) {
    if (!name.starts_with("encoder.") || !name.ends_with(".weight")) {
        return false;
    }
    return name.find(".feed_forward") != std::string_view::npos ||
           (name.find(".self_attn.") != std::string_view::npos && name.ends_with("_proj.weight")) ||
           name.find(".pointwise_conv") != std::string_view::npos ||
           name == "encoder.subsampling.linear.weight";
}

Kind kind_of(std::string_view name) {
    // Norm tensors are read by fold and hidden biases by write, under names built from their
    // partners. A name skipped here without such a reader would drop its values from the made
    // file.
    if (name.ends_with(".num_batches_tracked") ||
        name.find(".conv.norm.") != std::string_view::npos || name.starts_with(kLstmHiddenBias)) {
        return Kind::Skip;
    }
    if (name.ends_with(".conv.depthwise_conv.weight")) {
        return Kind::Depthwise;
    }
    return encoder_matrix(name) ? Kind::Matrix : Kind::Float;
}

// The LSTM's two biases are added to the same gates: one sum, under the layer's name.
std::string stored_name(std::string_view name) {
    // "decoder.lstm.bias_ih_l0" becomes "decoder.lstm.bias_l0".
    if (name.starts_with(kLstmInputBias)) {
        return fmt::format("decoder.lstm.bias_l{}", name.substr(kLstmInputBias.size()));
    }
    return std::string(name);
}

// Cuts by length without comparing the ending, so the caller must know that the name ends in the
// suffix.
std::string without_suffix(std::string_view name, std::string_view suffix) {
    return std::string(name.substr(0, name.size() - suffix.size()));
}

// A view, not a copy: the vector must outlive its use.
std::span<const std::byte> bytes_of(const std::vector<float>& values) {
    return std::as_bytes(std::span(values));
}

// One conversion from start to finish. The byte counters are never reset, so an object serves a
// single run.
class Making {
public:
    Making(const cpu_math::CheckpointConversion& request, SafetensorsFile weights)
        : request_(request), weights_(std::move(weights)), out_(request.output), file_(out_) {}

    std::expected<void, std::string> run(const Tokens& tokens) {
        // This pass must finish before the first tensor is written, since progress is reported
        // against the complete total.
        for (const auto& [name, tensor] : weights_.tensors()) {
            if (auto usable = check(name, tensor); !usable) {
                return usable;
            }
            total_ += stored_bytes(name, tensor);
        }
        if (auto opened = out_.open(); !opened) {
            return opened;
        }
        if (!file_.write_header(tokens.pieces())) {
            return std::unexpected(out_.failed("could not be written"));
        }
        for (const auto& [name, tensor] : weights_.tensors()) {
            // Asked once per tensor, so a cancellation takes effect after the tensor in hand has
            // been written.
            if (request_.cancelled()) {
                return std::unexpected(std::string(cpu_math::kConversionCancelled));
            }
            if (auto written = write(name); !written) {
                return written;
            }
        }
        return out_.commit();
    }

private:
    // What the made file's reader takes, checked before anything is written: a tensor kept has
    // values, a name the reader reads back, and the shape its kind is made from.
    std::expected<void, std::string> check(const std::string& name,
                                           const StoredTensor& tensor) const {
        const Kind kind = kind_of(name);
        // Skipped tensors pass with any shape; those that are folded in have their sizes compared
        // when their partner is written.
        if (kind == Kind::Skip) {
            return {};
        }
        const auto refused = [&](std::string_view why) {
            return std::unexpected(fmt::format("The checkpoint file {} gives the tensor {} {}.",
                                               weights_path(), text::printable_bytes(name), why));
        };
        // Measures the name as it will be written. The bias name that fold adds needs no check of
        // its own, being two characters shorter than the weight name checked here.
        if (stored_name(name).size() > kMostNameBytes) {
            return refused(
                fmt::format("a name longer than the {} bytes a model file keeps", kMostNameBytes));
        }
        if (tensor.elements() <= 0) {
            return refused(fmt::format("the shape [{}], which holds no values",
                                       fmt::join(tensor.shape, ", ")));
        }
        if (kind == Kind::Float) {
            return {};
        }
        if (tensor.shape.size() < 2) {
            return refused(
                fmt::format("the shape [{}], where it needs rows", fmt::join(tensor.shape, ", ")));
        }
        // The first dimension cannot be zero here, as the element count is above zero. All later
        // dimensions count as one row, so a shape of [2048, 1024, 1] has rows of 1024 values.
        const std::int64_t row = tensor.elements() / tensor.shape.front();
        const auto& blocks = cpu_math::type_info(request_.weights);
        // Quantizing goes row by row, so each row must fill whole blocks. With blocks of 32
        // values, a row of 1000 leaves 8 over and is refused. Depthwise filters are stored as
        // floats and need no such fit.
        if (kind == Kind::Matrix && row % blocks.block_size != 0) {
            return refused(
                fmt::format("rows of {} values, which {} blocks do not divide", row, blocks.name));
        }
        return {};
    }

    // Its bytes in the made file; the element counts are bounded by the checkpoint's size.
    std::uint64_t stored_bytes(const std::string& name, const StoredTensor& tensor) const {
        // Must agree with what write records for each kind, or the progress would not end at the
        // total.
        switch (kind_of(name)) {
            case Kind::Skip:
                return 0;
            case Kind::Matrix:
                return cpu_math::storage_bytes(request_.weights, tensor.elements());
            case Kind::Depthwise:
                // The filter plus one bias value for each channel. A shape of [1024, 1, 9] gives
                // 9216 + 1024 floats, or 40960 bytes.
                return 4 * static_cast<std::uint64_t>(tensor.elements() + tensor.shape.front());
            case Kind::Float:
                break;
        }
        return 4 * static_cast<std::uint64_t>(tensor.elements());
    }

    std::string weights_path() const {
        return (request_.checkpoint_dir / "model.safetensors").string();
    }

    std::expected<void, std::string> write(const std::string& name) {
        const Kind kind = kind_of(name);
        if (kind == Kind::Skip) {
            return {};
        }
        auto values = weights_.read_f32(name);
        if (!values) {
            return std::unexpected(values.error());
        }
        if (name.starts_with(kLstmInputBias)) {
            // The layer number is carried over, so "decoder.lstm.bias_ih_l1" is paired with
            // "decoder.lstm.bias_hh_l1".
            auto hidden = weights_.read_f32(fmt::format(
                "{}{}", kLstmHiddenBias, std::string_view(name).substr(kLstmInputBias.size())));
            if (!hidden) {
                return std::unexpected(hidden.error());
            }
            // The loop below indexes both lists by the first one's size, so they must be equally
            // long.
            if (hidden->size() != values->size()) {
                return std::unexpected(
                    fmt::format("In the checkpoint file {}, the LSTM biases of {} differ in size.",
                                weights_path(), name));
            }
            for (std::size_t i = 0; i < values->size(); ++i) {
                (*values)[i] += (*hidden)[i];
            }
        }
        if (kind == Kind::Matrix) {
            return put_matrix(name, *values);
        }
        if (kind == Kind::Depthwise) {
            return fold(name, std::move(*values));
        }
        return put(stored_name(name), *values);
    }

    // Row by row, so that no block straddles two rows.
    std::expected<void, std::string> put_matrix(const std::string& name,
                                                const std::vector<float>& values) {
        const TensorType type = request_.weights;
        // check has already ensured at least two dimensions and a nonzero first one, so the
        // division below is sound.
        const std::int64_t rows = weights_.tensors().at(name).shape.front();
        const auto elements = static_cast<std::int64_t>(values.size());
        const std::int64_t row = elements / rows;
        // Every row is a whole number of blocks, so the rows laid end to end fill this buffer
        // exactly.
        std::vector<std::byte> stored(cpu_math::storage_bytes(type, elements));
        const std::size_t row_bytes = cpu_math::storage_bytes(type, row);
        for (std::int64_t r = 0; r < rows; ++r) {
            cpu_math::quantize_row(type, values.data() + r * row, row,
                                   stored.data() + static_cast<std::size_t>(r) * row_bytes);
        }
        // The element count goes into the file, not the shape, so the reader must know the rows by
        // itself.
        return record(name, type, elements, stored);
    }
    std::expected<void, std::string> put(const std::string& name,
                                         const std::vector<float>& values) {
        return record(name, TensorType::F32, static_cast<std::int64_t>(values.size()),
                      bytes_of(values));
    }

    std::expected<void, std::string> record(const std::string& name, TensorType type,
                                            std::int64_t elements,
                                            std::span<const std::byte> data) {
        if (!file_.write_tensor(name, type, elements, data)) {
            return std::unexpected(out_.failed("could not be written"));
        }
        // Counts tensor data alone, without the header, as the total does.
        written_ += data.size();
        if (request_.progress) {
            request_.progress(written_, total_);
        }
        return {};
    }

    // y = gain (x - mean) / sqrt(var + eps) + shift after a filter w is the filter
    // w gain / sqrt(var + eps) with the bias shift - mean gain / sqrt(var + eps).
    std::expected<void, std::string> fold(const std::string& name, std::vector<float> filter) {
        // "encoder.layers.0.conv.depthwise_conv.weight" leaves "encoder.layers.0.conv.", to which
        // the norm's names are added.
        const auto module = without_suffix(name, "depthwise_conv.weight");
        std::vector<std::vector<float>> norm;
        // The order fixes the indexes used below: 0 is the gain, 1 the shift, 2 the mean and 3 the
        // variance.
        for (const char* part : {"weight", "bias", "running_mean", "running_var"}) {
            auto values = weights_.read_f32(fmt::format("{}norm.{}", module, part));
            if (!values) {
                return std::unexpected(values.error());
            }
            norm.push_back(std::move(*values));
        }
        const std::size_t channels = norm[0].size();
        const auto filters = static_cast<std::size_t>(weights_.tensors().at(name).shape.front());
        for (const auto& values : norm) {
            // The order of the tests matters: an empty norm already differs from the filter count,
            // which is above zero, so the remainder is never taken by zero.
            if (values.size() != channels || channels != filters || filter.size() % channels != 0) {
                return std::unexpected(
                    fmt::format("In the checkpoint file {}, the batch norm of {} does not match "
                                "its filter.",
                                weights_path(), module));
            }
        }
        // Each channel's taps lie together, so channel c owns the values from c * taps up to (c +
        // 1) * taps.
        const std::size_t taps = filter.size() / channels;
        std::vector<float> bias(channels);
        for (std::size_t c = 0; c < channels; ++c) {
            // With gain 2, variance 4, mean 3 and shift 1, and the tiny epsilon left aside, the
            // scale is 1 and the bias 1 - 3 = -2. A filtered value of 5 then gives 3, just as 2 *
            // (5 - 3) / 2 + 1 does.
            const float scale = norm[0][c] / std::sqrt(norm[3][c] + kBatchNormEps);
            for (std::size_t k = 0; k < taps; ++k) {
                filter[c * taps + k] *= scale;
            }
            bias[c] = norm[1][c] - norm[2][c] * scale;
        }
        if (auto written = put(name, filter); !written) {
            return written;
        }
        // Stored under a name made here, next to the scaled filter; a reader has to add it after
        // the convolution, as no batch norm is left.
        return put(module + "depthwise_conv.bias", bias);
    }

    // Held by reference, so the request must outlive this object.
    const cpu_math::CheckpointConversion& request_;
    SafetensorsFile weights_;
    // Declared before the writer, which is constructed from it: members are initialised in the
    // order of their declaration.
    cpu_math::PartialOutput out_;
    ModelFileWriter file_;
    std::uint64_t written_ = 0;
    std::uint64_t total_ = 0;
};

}  // namespace

std::expected<void, std::string> make_model_file(const cpu_math::CheckpointConversion& request) {
    // Refused before any file is read or created.
    if (request.weights != TensorType::F16 && request.weights != TensorType::Q8_0) {
        return std::unexpected(
            fmt::format("This program cannot make Parakeet model files in {} yet.",
                        cpu_math::type_info(request.weights).name));
    }
    // The largest tensor is some tens of megabytes; running out of them is a sentence for the
    // caller's thread, not the end of it.
    try {
        auto tokens = Tokens::load(request.checkpoint_dir / "tokenizer.json");
        if (!tokens) {
            return std::unexpected(tokens.error());
        }
        auto weights = SafetensorsFile::open(request.checkpoint_dir / "model.safetensors");
        if (!weights) {
            return std::unexpected(weights.error());
        }
        return Making(request, std::move(*weights)).run(*tokens);
    } catch (const std::bad_alloc&) {
        // By now unwinding has destroyed the conversion, and its output was not committed.
        return std::unexpected(
            fmt::format("The model file could not be made from {}: there is not enough memory.",
                        request.checkpoint_dir.string()));
    }
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
