/*
 * Converts a Whisper checkpoint in the hub's layout, a folder with config.json, vocab.json and
 * model.safetensors, into one ggml model file. open_checkpoint reads and checks the folder and
 * maps each tensor's ggml name to its hub name. Conversion then compares the tensors with the list
 * the engine needs, and only after that opens the output and writes the header, the vocabulary and
 * one tensor after another. Failures come back as sentences in std::expected, and the first one
 * ends the work. The output is committed as the last step.
 */
#include "stt/engines/whisper_ggml/hub_checkpoint.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/text/printable_bytes.h"
#include "platform/text/utf8.h"
#include "stt/engines/cpu_math/mel_filters.h"
#include "stt/engines/cpu_math/quantize.h"
#include "stt/engines/cpu_math/safetensors_file.h"
#include "stt/engines/whisper_ggml/model_file.h"

namespace wim_dax::stt::engines::whisper_ggml {

using cpu_math::float_to_half;
using cpu_math::half_to_float;
using cpu_math::is_plain;
using cpu_math::PartialOutput;
using cpu_math::quantize_row;
using cpu_math::SafetensorsFile;
using cpu_math::type_info;
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Added to the type's number as version * factor, so Q5_0, number 8, goes into the header as 2008.
constexpr int32_t kQuantVersion = 2;
constexpr int32_t kQuantVersionFactor = 1000;

std::expected<Json, std::string> read_json(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected(fmt::format("The checkpoint has no readable {}.", path.string()));
    }
    try {
        return Json::parse(in);
    } catch (const Json::exception& e) {
        // A parse error's text can quote bytes of the file, so it goes through printable_bytes
        // before it reaches a message.
        return std::unexpected(fmt::format("The checkpoint file {} is not valid JSON: {}",
                                           path.string(), text::printable_bytes(e.what())));
    }
}

struct Range {
    const char* field;  // as config.json names it
    // A pointer to member, so that one loop over the table can fill all these sizes.
    int32_t Hparams::*member;
    int32_t min;
    int32_t max;
};

// The sizes OpenAI's Whisper models have, from tiny to large-v3 and turbo; a number beyond them
// would have the tensors made from it allocated before any could be checked. The engine's
// decoder needs 16 text positions at least.
constexpr Range kRanges[] = {
    {"vocab_size", &Hparams::n_vocab, 51864, 51866},
    {"max_source_positions", &Hparams::n_audio_ctx, 1, 1500},
    {"d_model", &Hparams::n_audio_state, 1, 1280},
    {"encoder_attention_heads", &Hparams::n_audio_head, 1, 20},
    {"encoder_layers", &Hparams::n_audio_layer, 1, 32},
    {"max_target_positions", &Hparams::n_text_ctx, 16, 448},
    {"decoder_attention_heads", &Hparams::n_text_head, 1, 20},
    {"decoder_layers", &Hparams::n_text_layer, 1, 32},
    {"num_mel_bins", &Hparams::n_mels, 80, 128},
};

std::expected<void, std::string> read_field(const Json& config, const Range& range,
                                            const fs::path& path, Hparams& hparams) {
    const auto found = config.find(range.field);
    // A number such as 1500.0 is not an integer to the JSON library and is refused too.
    if (found == config.end() || !found->is_number_integer()) {
        return std::unexpected(
            fmt::format("The checkpoint file {} does not give the model's {} as a whole number.",
                        path.string(), range.field));
    }
    // An unsigned number past the range of int64_t turns negative here and so falls below min,
    // which is at least 1; the message still shows it as written, through dump.
    const auto value = found->get<int64_t>();
    if (value < range.min || value > range.max) {
        return std::unexpected(fmt::format(
            "The checkpoint file {} gives {} as {}, outside the {} to {} of Whisper's models.",
            path.string(), range.field, found->dump(), range.min, range.max));
    }
    hparams.*range.member = static_cast<int32_t>(value);
    return {};
}

std::expected<Hparams, std::string> hparams_of(const Json& config, const fs::path& path) {
    // read_field looks up by key, which needs an object; valid JSON may also be a list or a
    // number.
    if (!config.is_object()) {
        return std::unexpected(fmt::format(
            "The checkpoint file {} does not give the model's shape: it is not a JSON object.",
            path.string()));
    }
    Hparams hparams;
    for (const auto& range : kRanges) {
        if (auto read = read_field(config, range, path, hparams); !read) {
            return std::unexpected(read.error());
        }
    }
    // config.json gives one d_model for both halves, so the text side takes the encoder's width.
    hparams.n_text_state = hparams.n_audio_state;
    // The table's range lets 81 to 127 through, so the two sizes in use are checked here.
    if (hparams.n_mels != 80 && hparams.n_mels != 128) {
        return std::unexpected(
            fmt::format("The checkpoint file {} gives num_mel_bins as {}; Whisper's models have "
                        "80 or 128.",
                        path.string(), hparams.n_mels));
    }
    const std::pair<const char*, int32_t> heads[] = {
        {"encoder_attention_heads", hparams.n_audio_head},
        {"decoder_attention_heads", hparams.n_text_head}};
    // Attention splits each row evenly among the heads: 1280 values and 20 heads give 64 each,
    // while 12 heads would leave 8 over. The ranges above start at 1, so count is not 0. The text
    // width equals the audio width, so one check serves both.
    for (const auto& [field, count] : heads) {
        if (hparams.n_audio_state % count != 0) {
            return std::unexpected(
                fmt::format("The checkpoint file {} gives {} as {}, which does not divide d_model "
                            "{}.",
                            path.string(), field, count, hparams.n_audio_state));
        }
    }
    return hparams;
}

// GPT-2's tokenizer files write each byte as a printable character: the printable Latin-1
// bytes as themselves, the others as U+0100 onwards in byte order.
std::map<char32_t, char> byte_alphabet() {
    std::map<char32_t, char> bytes;
    // Advances only for bytes that are not printable. Bytes 0 to 32 are the first of these, so the
    // space, byte 32, becomes 256 + 32 = U+0120.
    char32_t next_extra = 256;
    for (int byte = 0; byte < 256; ++byte) {
        const bool printable = (byte >= '!' && byte <= '~') || (byte >= 0xA1 && byte <= 0xAC) ||
                               (byte >= 0xAE && byte <= 0xFF);
        bytes[printable ? static_cast<char32_t>(byte) : next_extra++] = static_cast<char>(byte);
    }
    return bytes;
}

std::optional<std::string> token_bytes(std::string_view written,
                                       const std::map<char32_t, char>& alphabet) {
    std::string bytes;
    for (std::size_t at = 0; at < written.size();) {
        // next_char moves `at` past the character it returns, which is what ends the loop. U+0120
        // followed by "the" gives " the".
        const auto found = alphabet.find(text::next_char(written, at));
        if (found == alphabet.end()) {
            return std::nullopt;
        }
        bytes += found->second;
    }
    return bytes;
}

// The tokens by id; the special tokens after them the engine names itself.
std::expected<std::vector<std::string>, std::string> vocabulary_of(const Json& vocab,
                                                                   const fs::path& path) {
    const auto broken = [&](std::string_view why) {
        return std::unexpected(
            fmt::format("The checkpoint file {} is not a vocabulary: {}.", path.string(), why));
    };
    if (!vocab.is_object()) {
        return broken("it is not a JSON object");
    }
    const auto alphabet = byte_alphabet();
    // As many places as tokens, so the ids have to be exactly 0 to size - 1.
    std::vector<std::optional<std::string>> by_id(vocab.size());
    for (const auto& [written, id] : vocab.items()) {
        // The sign is checked before the conversion, so a negative id cannot turn into a large
        // unsigned one.
        if (!id.is_number_unsigned() || id.get<std::uint64_t>() >= by_id.size()) {
            return broken(fmt::format("the token {} has the id {}, past the {} tokens it lists",
                                      text::printable_bytes(written),
                                      text::printable_bytes(id.dump()), by_id.size()));
        }
        auto bytes = token_bytes(written, alphabet);
        if (!bytes) {
            return broken(fmt::format("the token {} has a character outside GPT-2's alphabet",
                                      text::printable_bytes(written)));
        }
        by_id[id.get<std::size_t>()] = std::move(*bytes);
    }
    std::vector<std::string> words;
    words.reserve(by_id.size());
    for (auto& word : by_id) {
        // This also catches a repeated id: three tokens with ids 0, 1 and 1 leave place 2 empty,
        // because an id past the end was refused above.
        if (!word) {
            return broken(fmt::format("no token has the id {}", words.size()));
        }
        words.push_back(std::move(*word));
    }
    return words;
}

// The hub's parameter names as whisper.cpp's converter renames them.
std::string ggml_name(std::string_view hub) {
    static const std::map<std::string_view, std::string_view> whole{
        {"encoder.embed_positions.weight", "encoder.positional_embedding"},
        {"encoder.layer_norm.weight", "encoder.ln_post.weight"},
        {"encoder.layer_norm.bias", "encoder.ln_post.bias"},
        {"decoder.embed_positions.weight", "decoder.positional_embedding"},
        {"decoder.embed_tokens.weight", "decoder.token_embedding.weight"},
        {"decoder.layer_norm.weight", "decoder.ln.weight"},
        {"decoder.layer_norm.bias", "decoder.ln.bias"},
    };
    // Matched against what follows the layer's number, up to a dot; the ending, such as .weight or
    // .bias, is kept.
    static constexpr std::pair<std::string_view, std::string_view> kLayerParts[] = {
        {"self_attn.q_proj", "attn.query"},
        {"self_attn.k_proj", "attn.key"},
        {"self_attn.v_proj", "attn.value"},
        {"self_attn.out_proj", "attn.out"},
        {"self_attn_layer_norm", "attn_ln"},
        {"encoder_attn.q_proj", "cross_attn.query"},
        {"encoder_attn.k_proj", "cross_attn.key"},
        {"encoder_attn.v_proj", "cross_attn.value"},
        {"encoder_attn.out_proj", "cross_attn.out"},
        {"encoder_attn_layer_norm", "cross_attn_ln"},
        {"fc1", "mlp.0"},
        {"fc2", "mlp.2"},
        {"final_layer_norm", "mlp_ln"},
    };
    if (hub.starts_with("model.")) {
        hub.remove_prefix(6);
    }
    if (const auto found = whole.find(hub); found != whole.end()) {
        return std::string(found->second);
    }
    const auto layers = hub.find(".layers.");
    if (layers == std::string_view::npos) {
        return std::string(hub);  // the convolutions keep their names
    }
    // For model.encoder.layers.3.self_attn.q_proj.weight, side is "encoder", index "3" and part
    // "self_attn.q_proj.weight", which makes encoder.blocks.3.attn.query.weight.
    const auto side = hub.substr(0, layers);
    const auto rest = hub.substr(layers + 8);
    const auto dot = rest.find('.');
    const auto index = rest.substr(0, dot);
    // Without a dot, dot + 1 would wrap to 0 and part would repeat the index, hence the empty
    // part.
    const auto part = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    for (const auto& [theirs, ours] : kLayerParts) {
        // The dot after the match keeps a name like fc10 from passing as fc1.
        if (part.starts_with(theirs) && part.substr(theirs.size()).starts_with('.')) {
            return fmt::format("{}.blocks.{}.{}{}", side, index, ours, part.substr(theirs.size()));
        }
    }
    // A name with no match stays as it is; check_tensors looks only for the names it needs, so
    // extra tensors are passed over.
    return std::string(hub);
}

// How whisper.cpp stores each tensor: the loader reads them in these types.
TensorType stored_type(const TensorSpec& spec, TensorType weights) {
    // Only the two-dimensional weights follow the type asked for: biases, norm weights and
    // positions stay F32, and the three-dimensional convolution weights are F16 even when F32 is
    // asked for.
    if (spec.shape.size() == 1 || spec.name.ends_with("positional_embedding")) {
        return TensorType::F32;
    }
    if (spec.shape.size() == 3) {
        return TensorType::F16;
    }
    return weights;
}

int64_t element_count(const std::vector<int64_t>& shape) {
    int64_t n = 1;
    for (const int64_t dim : shape) {
        n *= dim;
    }
    return n;
}

// The types this program writes, with the number whisper.cpp's header gives each.
struct WritableType {
    TensorType type;
    int32_t ftype;
};

constexpr WritableType kWritable[] = {
    {TensorType::F32, 0},  {TensorType::F16, 1},  {TensorType::Q4_0, 2}, {TensorType::Q4_1, 3},
    {TensorType::Q8_0, 7}, {TensorType::Q5_0, 8}, {TensorType::Q5_1, 9},
};

// Quantised files also say which quantiser version made their blocks.
std::optional<int32_t> header_ftype(TensorType weights) {
    // Gives nothing for a type missing from the table. run checks for that before anything else,
    // and write_header relies on it.
    const auto found = std::ranges::find(kWritable, weights, &WritableType::type);
    if (found == std::end(kWritable)) {
        return std::nullopt;
    }
    return is_plain(weights) ? found->ftype : found->ftype + kQuantVersion * kQuantVersionFactor;
}

struct Checkpoint {
    Hparams hparams;
    std::vector<std::string> words;
    SafetensorsFile weights;
    std::map<std::string, std::string, std::less<>> hub_names;  // ggml name -> hub name
};

std::expected<Checkpoint, std::string> open_checkpoint(const fs::path& folder) {
    // The two small files are read and checked before the weights are opened, so a wrong folder
    // fails early.
    auto config = read_json(folder / "config.json");
    if (!config) {
        return std::unexpected(config.error());
    }
    auto hparams = hparams_of(*config, folder / "config.json");
    if (!hparams) {
        return std::unexpected(hparams.error());
    }
    auto vocab = read_json(folder / "vocab.json");
    if (!vocab) {
        return std::unexpected(vocab.error());
    }
    auto words = vocabulary_of(*vocab, folder / "vocab.json");
    if (!words) {
        return std::unexpected(words.error());
    }
    // Fewer words than vocab_size are accepted, since the special tokens are not expected in the
    // file. cmp_greater compares the unsigned count with the signed size by value.
    if (std::cmp_greater(words->size(), hparams->n_vocab)) {
        return std::unexpected(
            fmt::format("The checkpoint file {} lists {} tokens, more than the vocab_size {} of "
                        "its config.json.",
                        (folder / "vocab.json").string(), words->size(), hparams->n_vocab));
    }
    auto weights = SafetensorsFile::open(folder / "model.safetensors");
    if (!weights) {
        return std::unexpected(weights.error());
    }
    Checkpoint checkpoint{*hparams, std::move(*words), std::move(*weights), {}};
    for (const auto& [name, tensor] : checkpoint.weights.tensors()) {
        // emplace keeps the first of two hub names that lead to the same ggml name.
        checkpoint.hub_names.emplace(ggml_name(name), name);
    }
    return checkpoint;
}

// Serves a single run, as total_ and written_ only grow. It keeps references to the request and
// the checkpoint, so both have to outlive it; convert_hub_checkpoint holds them for the whole
// call.
class Conversion {
public:
    Conversion(const CheckpointConversion& request, Checkpoint& checkpoint)
        : request_(request), checkpoint_(checkpoint), out_(request.output) {}

    std::expected<void, std::string> run();

private:
    std::expected<void, std::string> check_tensors();
    bool write_header();
    std::expected<void, std::string> write_tensor(const TensorSpec& spec);

    const CheckpointConversion& request_;
    Checkpoint& checkpoint_;
    PartialOutput out_;
    std::vector<TensorSpec> specs_;
    std::vector<float> row_;
    std::vector<std::byte> encoded_;
    // Progress in bytes of tensor data, without the headers and the vocabulary. total_ is complete
    // before the first tensor is written.
    std::uint64_t written_ = 0;
    std::uint64_t total_ = 0;
};

// Every tensor the engine needs is there with its shape, before a byte is written.
std::expected<void, std::string> Conversion::check_tensors() {
    const auto path = (request_.checkpoint_dir / "model.safetensors").string();
    for (const auto& spec : specs_) {
        const auto hub = checkpoint_.hub_names.find(spec.name);
        if (hub == checkpoint_.hub_names.end()) {
            return std::unexpected(
                fmt::format("The checkpoint file {} has no tensor for {}.", path, spec.name));
        }
        auto shape = checkpoint_.weights.tensors().at(hub->second).shape;
        // safetensors lists the outermost dimension first and the specs the row length first, so a
        // copy is reversed: a token embedding of [51866, 1280] is compared as {1280, 51866}.
        std::ranges::reverse(shape);
        if (shape != spec.shape) {
            return std::unexpected(
                fmt::format("The checkpoint file {} has the tensor {} in a shape this model "
                            "does not have.",
                            path, text::printable_bytes(hub->second)));
        }
        const TensorType type = stored_type(spec, request_.weights);
        // Blocks may not span two rows. A d_model of 1000 with 20 heads passes the earlier checks,
        // but is not a multiple of the 32 values of a quantised block.
        if (spec.shape[0] % type_info(type).block_size != 0) {
            return std::unexpected(fmt::format(
                "The tensor {} has rows of {} values, which {} blocks cannot hold.",
                text::printable_bytes(hub->second), spec.shape[0], type_info(type).name));
        }
        total_ += storage_bytes(type, element_count(spec.shape));
    }
    return {};
}

bool Conversion::write_header() {
    Hparams h = checkpoint_.hparams;
    h.ftype = *header_ftype(request_.weights);
    // The loader reads these numbers by position, so their order is part of the format.
    const std::array<int32_t, 11> fields{h.n_vocab,      h.n_audio_ctx,   h.n_audio_state,
                                         h.n_audio_head, h.n_audio_layer, h.n_text_ctx,
                                         h.n_text_state, h.n_text_head,   h.n_text_layer,
                                         h.n_mels,       h.ftype};
    const auto filters = cpu_math::slaney_mel_filters(h.n_mels, kFftBins);
    // After a failed write, && skips the rest, so one result at the end covers the whole header.
    bool ok = out_.write_value(kGgmlMagic) && out_.write(fields.data(), sizeof fields) &&
              out_.write_value<int32_t>(h.n_mels) && out_.write_value<int32_t>(kFftBins) &&
              out_.write(filters.data(), filters.size() * sizeof(float)) &&
              out_.write_value(static_cast<int32_t>(checkpoint_.words.size()));
    // Each word is its length and then its bytes, with no terminator, as a token may hold any byte
    // value.
    for (const auto& word : checkpoint_.words) {
        ok = ok && out_.write_value(static_cast<uint32_t>(word.size())) &&
             out_.write(word.data(), word.size());
    }
    return ok;
}

std::expected<void, std::string> Conversion::write_tensor(const TensorSpec& spec) {
    auto values = checkpoint_.weights.read_f32(checkpoint_.hub_names.at(spec.name));
    if (!values) {
        return std::unexpected(values.error());
    }
    const TensorType type = stored_type(spec, request_.weights);
    const int64_t n = element_count(spec.shape);
    if (!is_plain(type)) {
        // whisper.cpp quantises the f16 file, so the blocks are made from f16-rounded values.
        for (float& value : *values) {
            // 0.1, for example, becomes 0.0999755859375 before it goes into a block.
            value = half_to_float(float_to_half(value));
        }
    }
    encoded_.resize(storage_bytes(type, n));
    quantize_row(type, values->data(), n, encoded_.data());
    const auto shape = stored_dims(spec);
    // A tensor's record is its number of dimensions, name length and type, then the dimensions,
    // the name and the data.
    bool ok = out_.write_value(static_cast<int32_t>(shape.size())) &&
              out_.write_value(static_cast<int32_t>(spec.name.size())) &&
              out_.write_value(static_cast<int32_t>(type));
    for (const int64_t dim : shape) {
        ok = ok && out_.write_value(static_cast<int32_t>(dim));
    }
    ok = ok && out_.write(spec.name.data(), spec.name.size()) &&
         out_.write(encoded_.data(), encoded_.size());
    if (!ok) {
        return std::unexpected(out_.failed("could not be written"));
    }
    written_ += encoded_.size();
    // progress may be left empty; cancelled is called without such a test, so a request has to set
    // it.
    if (request_.progress) {
        request_.progress(written_, total_);
    }
    return {};
}

std::expected<void, std::string> Conversion::run() {
    if (!header_ftype(request_.weights)) {
        return std::unexpected(fmt::format("This program cannot write {} model files.",
                                           type_info(request_.weights).name));
    }
    specs_ = whisper_tensor_specs(checkpoint_.hparams);
    // Runs before the output is opened, so a checkpoint that does not fit the engine fails before
    // anything is written.
    if (auto checked = check_tensors(); !checked) {
        return checked;
    }
    if (auto opened = out_.open(); !opened) {
        return opened;
    }
    if (!write_header()) {
        return std::unexpected(out_.failed("could not be written"));
    }
    for (const auto& spec : specs_) {
        // Asked once before each tensor, so a cancelled run still finishes the tensor in hand,
        // then returns without reaching commit.
        if (request_.cancelled()) {
            return std::unexpected(std::string(kConversionCancelled));
        }
        if (auto written = write_tensor(spec); !written) {
            return written;
        }
    }
    return out_.commit();
}

}  // namespace

std::expected<void, std::string> convert_hub_checkpoint(const CheckpointConversion& request) {
    // A checked checkpoint of the largest model still needs gigabytes; running out of them is a
    // sentence for the caller's thread, not the end of it.
    try {
        auto checkpoint = open_checkpoint(request.checkpoint_dir);
        if (!checkpoint) {
            return std::unexpected(checkpoint.error());
        }
        return Conversion(request, *checkpoint).run();
    } catch (const std::bad_alloc&) {
        // Only a lack of memory is caught; it can come from reading the weights as well as from
        // the buffer of encoded blocks.
        return std::unexpected(
            fmt::format("The model file could not be made from {}: there is not enough memory.",
                        request.checkpoint_dir.string()));
    }
}

}  // namespace wim_dax::stt::engines::whisper_ggml
