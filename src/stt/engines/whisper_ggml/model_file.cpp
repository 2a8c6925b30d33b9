/*
 * Turns a ggml Whisper file into a ModelFile in two passes over the tensors. The first pass reads
 * the header parts in file order and walks the tensor headers, noting where each tensor's data
 * lies; the second allocates one block for all weights and seeks back to fill it, converting f16
 * matrices on the way if asked. The hyper-parameters come first because the later checks are made
 * against them. The helpers return an error as a clause starting with "it", "its" or the like, and
 * read_model_file() builds the full sentence around it.
 */
#include "stt/engines/whisper_ggml/model_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/text/printable_bytes.h"
#include "stt/engines/cpu_math/kernels.h"
#include "stt/engines/cpu_math/large_pages.h"
#include "stt/engines/cpu_math/quantize.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace kernels = cpu_math::kernels;
using cpu_math::allocate_large_pages;
using cpu_math::find_type;
using cpu_math::FreeMemory;
using cpu_math::quantize_row;
using cpu_math::type_info;

namespace {

// Tensors start at multiples of this within the storage block; aligned() does the rounding.
constexpr std::size_t kAlignment = 64;
// Bounds the string that scan_tensor() sizes from the file's own number.
constexpr int32_t kMaxNameLength = 1024;

// Reads little-endian values from the file without ever going past its end.
class Reader {
public:
    // The stream is borrowed and must stand at its start, since position_ counts from 0.
    Reader(std::ifstream& in, std::uintmax_t size) : in_(in), size_(size) {}

    std::uintmax_t position() const { return position_; }
    std::uintmax_t remaining() const { return size_ - position_; }

    bool read(void* dst, std::uintmax_t n) {
        // Compared with what is left rather than as position_ + n > size_, because a huge n could
        // wrap that sum around and pass.
        if (n > remaining()) {
            return false;
        }
        in_.read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
        // The size was measured before reading, so a file cut short since then shows up only here.
        // position_ then stays where it was.
        if (static_cast<std::uintmax_t>(in_.gcount()) != n) {
            return false;
        }
        position_ += n;
        return true;
    }

    std::optional<int32_t> read_i32() {
        // The bytes are taken as they lie in the file, so this relies on a little-endian host.
        int32_t value;
        if (!read(&value, sizeof value)) {
            return std::nullopt;
        }
        return value;
    }

    bool skip(std::uintmax_t n) {
        // A file stream can seek past its end without an error, so this comparison is what finds
        // data that is cut off.
        if (n > remaining()) {
            return false;
        }
        in_.seekg(static_cast<std::streamoff>(position_ + n));
        position_ += n;
        return static_cast<bool>(in_);
    }

    // Does not compare the position with the size: callers pass offsets that position() gave
    // during the scan.
    bool seek(std::uintmax_t position) {
        // seekg() does nothing while the fail bit of an earlier read is set.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(position));
        position_ = position;
        return static_cast<bool>(in_);
    }

private:
    std::ifstream& in_;
    std::uintmax_t size_;
    std::uintmax_t position_ = 0;
};

std::string ends_early(std::string_view where) {
    return fmt::format("it ends early, inside {}", where);
}

// One row of the range check: the name is for the message, the member pointer lets one loop check
// them all, and both ends are allowed values.
struct Limit {
    const char* name;
    int32_t Hparams::*field;
    int32_t min;
    int32_t max;
};

// Timestamps and special tokens sit at fixed places that need at least 51864 tokens. The text
// context is Whisper's own 448 at most: it takes almost no bytes of the file, yet a decode may run
// to half of it, each step over all the steps before, through every temperature and candidate,
// and the cache of keys and values is made for all of it: a tiny model declaring 4096 took
// seventeen times as long to warm up as with 448.
constexpr Limit kLimits[] = {
    {"n_vocab", &Hparams::n_vocab, 51864, 1 << 20},
    {"n_audio_ctx", &Hparams::n_audio_ctx, 1, 1500},
    {"n_audio_state", &Hparams::n_audio_state, 1, 8192},
    {"n_audio_head", &Hparams::n_audio_head, 1, 8192},
    {"n_audio_layer", &Hparams::n_audio_layer, 1, 128},
    {"n_text_ctx", &Hparams::n_text_ctx, 16, 448},
    {"n_text_state", &Hparams::n_text_state, 1, 8192},
    {"n_text_head", &Hparams::n_text_head, 1, 8192},
    {"n_text_layer", &Hparams::n_text_layer, 1, 128},
    {"n_mels", &Hparams::n_mels, 1, 256},
};

// Reads eleven 32-bit numbers, then checks them. ftype has no limit and decides nothing here: each
// tensor's header gives its own element type.
std::expected<Hparams, std::string> read_hparams(Reader& reader) {
    Hparams hparams;
    // This is the order in the file. Swapping two entries would put one number into the other's
    // field, often still within its range.
    int32_t* fields[] = {&hparams.n_vocab,      &hparams.n_audio_ctx,   &hparams.n_audio_state,
                         &hparams.n_audio_head, &hparams.n_audio_layer, &hparams.n_text_ctx,
                         &hparams.n_text_state, &hparams.n_text_head,   &hparams.n_text_layer,
                         &hparams.n_mels,       &hparams.ftype};
    for (int32_t* field : fields) {
        const auto value = reader.read_i32();
        if (!value) {
            return std::unexpected(ends_early("its hyper-parameters"));
        }
        *field = *value;
    }
    for (const auto& limit : kLimits) {
        const int32_t value = hparams.*(limit.field);
        if (value < limit.min || value > limit.max) {
            return std::unexpected(
                fmt::format("it declares {} = {}, outside the range {} to {} that a Whisper "
                            "model can have",
                            limit.name, value, limit.min, limit.max));
        }
    }
    // The limits above make both head counts at least 1, so neither remainder divides by zero. A
    // width of 384 with 6 heads gives 64 each and passes; with 7 heads, 6 are left over and the
    // file is refused.
    if (hparams.n_audio_state % hparams.n_audio_head != 0 ||
        hparams.n_text_state % hparams.n_text_head != 0) {
        return std::unexpected(
            std::string("it declares a head count that does not divide its width"));
    }
    if (hparams.n_audio_state != hparams.n_text_state) {
        return std::unexpected(fmt::format(
            "it declares an encoder width of {} and a decoder width of {}; the decoder reads the "
            "encoder's output, so they must be equal",
            hparams.n_audio_state, hparams.n_text_state));
    }
    return hparams;
}

std::expected<std::vector<float>, std::string> read_mel_filters(Reader& reader,
                                                                const Hparams& hparams) {
    const auto n_mel = reader.read_i32();
    const auto n_fft = reader.read_i32();
    if (!n_mel || !n_fft) {
        return std::unexpected(ends_early("its mel filters"));
    }
    if (*n_mel != hparams.n_mels || *n_fft != kFftBins) {
        return std::unexpected(
            fmt::format("it holds mel filters of {} by {} where the model needs {} by {}", *n_mel,
                        *n_fft, hparams.n_mels, kFftBins));
    }
    // n_mel equals the checked n_mels by now, so it is 1 to 256 and the product stays small: 80
    // bands give 80 * 201 = 16080 floats, 64320 bytes.
    const auto count = static_cast<std::uintmax_t>(*n_mel) * kFftBins;
    if (count * sizeof(float) > reader.remaining()) {
        return std::unexpected(ends_early("its mel filters"));
    }
    std::vector<float> filters(count);
    if (!reader.read(filters.data(), count * sizeof(float))) {
        return std::unexpected(ends_early("its mel filters"));
    }
    return filters;
}

std::expected<std::vector<std::string>, std::string> read_words(Reader& reader,
                                                                const Hparams& hparams) {
    const auto n_words = reader.read_i32();
    if (!n_words) {
        return std::unexpected(ends_early("its vocabulary"));
    }
    // Fewer entries than n_vocab are accepted, so the returned list can be shorter than the
    // vocabulary and must not be indexed by every token id.
    if (*n_words < 0 || *n_words > hparams.n_vocab) {
        return std::unexpected(fmt::format("it lists {} vocabulary entries for a vocabulary of {}",
                                           *n_words, hparams.n_vocab));
    }
    // Each entry takes at least its 4-byte length, so a list of 51864 needs 207456 bytes. This
    // refuses a count the file cannot hold before the vector is sized from it.
    if (static_cast<std::uintmax_t>(*n_words) * sizeof(uint32_t) > reader.remaining()) {
        return std::unexpected(ends_early("its vocabulary"));
    }
    std::vector<std::string> words(static_cast<std::size_t>(*n_words));
    for (auto& word : words) {
        uint32_t length;
        // The order matters: length has no value unless the read succeeded. The comparison then
        // stops a false length from making resize() ask for up to 4 GiB.
        if (!reader.read(&length, sizeof length) || length > reader.remaining()) {
            return std::unexpected(ends_early("its vocabulary"));
        }
        // A length of 0 gives an empty word that still takes its place, since a word's index is
        // its token id.
        word.resize(length);
        if (!reader.read(word.data(), length)) {
            return std::unexpected(ends_early("its vocabulary"));
        }
    }
    return words;
}

// A tensor as found in the file: the view has the stored type and dimensions, and bytes is the
// size in the file, which differs from the size in memory when the matrix is converted.
struct StoredTensor {
    std::string name;
    TensorView view;
    std::uintmax_t offset = 0;
    std::size_t bytes = 0;
};

// One tensor header; the data is skipped and read later.
std::expected<StoredTensor, std::string> scan_tensor(
    Reader& reader, const std::map<std::string, std::vector<int64_t>, std::less<>>& specs) {
    // A header is three numbers, then the extents, then the name; the data follows directly, with
    // no padding.
    const auto n_dims = reader.read_i32();
    const auto name_length = reader.read_i32();
    const auto stored_type = reader.read_i32();
    if (!n_dims || !name_length || !stored_type) {
        return std::unexpected(ends_early("a tensor header"));
    }
    if (*n_dims < 1 || *n_dims > 4) {
        return std::unexpected(
            fmt::format("one of its tensors declares {} dimensions; a tensor has 1 to 4", *n_dims));
    }
    if (*name_length < 1 || *name_length > kMaxNameLength) {
        return std::unexpected(
            fmt::format("one of its tensors declares a name of {} bytes", *name_length));
    }
    StoredTensor tensor;
    std::vector<int64_t> shape;
    for (int i = 0; i < *n_dims; ++i) {
        const auto extent = reader.read_i32();
        if (!extent) {
            return std::unexpected(ends_early("a tensor header"));
        }
        // Extents are taken unchecked, even zero or negative ones. The comparison with the
        // expected shape below refuses them before any size is computed from them.
        shape.push_back(*extent);
    }
    tensor.name.resize(static_cast<std::size_t>(*name_length));
    if (!reader.read(tensor.name.data(), tensor.name.size())) {
        return std::unexpected(ends_early("a tensor header"));
    }
    const auto spec = specs.find(tensor.name);
    if (spec == specs.end()) {
        // The name can be any bytes at this point, hence printable_bytes(). The messages further
        // down print it as it is, because by then it equals one of the expected names.
        return std::unexpected(
            fmt::format("it holds a tensor named '{}' that a Whisper model does not have",
                        text::printable_bytes(tensor.name)));
    }
    // The engine takes every size from these dimensions: a dimension of 1 more or less would
    // leave the same bytes read as rows of another length.
    if (shape != spec->second) {
        return std::unexpected(fmt::format("its tensor '{}' has the shape [{}]; Whisper needs [{}]",
                                           tensor.name, fmt::join(shape, ", "),
                                           fmt::join(spec->second, ", ")));
    }
    std::ranges::copy(shape, tensor.view.ne.begin());
    const auto type = find_type(*stored_type);
    if (!type) {
        return std::unexpected(
            fmt::format("its tensor '{}' has the element type {}, which this reader does not "
                        "support",
                        tensor.name, *stored_type));
    }
    // Rows are stored as whole blocks. A convolution kernel has rows of 3, so a type with blocks
    // of 32 is refused for it.
    if (tensor.view.ne[0] % type->block_size != 0) {
        return std::unexpected(fmt::format(
            "its tensor '{}' has rows of {} elements, which type {} cannot store in blocks of {}",
            tensor.name, tensor.view.ne[0], type->name, type->block_size));
    }
    tensor.view.type = type->type;
    // The byte count follows from type and dimensions, so both must be set first.
    tensor.bytes = tensor.view.bytes();
    tensor.offset = reader.position();
    // Past this point the tensor's data lies wholly within the measured size, which the later seek
    // to its offset relies on.
    if (!reader.skip(tensor.bytes)) {
        return std::unexpected(ends_early(fmt::format("the data of tensor '{}'", tensor.name)));
    }
    return tensor;
}

// Succeeds only if the file holds exactly the expected tensors, each once and in any order.
// Reading goes on to the last byte, so anything after the last tensor is taken for another header
// and refused.
std::expected<std::vector<StoredTensor>, std::string> scan_tensors(Reader& reader,
                                                                   const Hparams& hparams) {
    std::map<std::string, std::vector<int64_t>, std::less<>> specs;
    for (auto& spec : whisper_tensor_specs(hparams)) {
        // Must come before the move below, because stored_dims() looks at the spec's name.
        auto dims = stored_dims(spec);
        specs.emplace(std::move(spec.name), std::move(dims));
    }
    std::vector<StoredTensor> tensors;
    std::map<std::string, bool, std::less<>> seen;
    while (reader.remaining() > 0) {
        auto tensor = scan_tensor(reader, specs);
        if (!tensor) {
            return std::unexpected(tensor.error());
        }
        if (!seen.emplace(tensor->name, true).second) {
            return std::unexpected(fmt::format("it holds tensor '{}' twice", tensor->name));
        }
        tensors.push_back(std::move(*tensor));
    }
    // Unknown names and repeats are already refused, so what is left to find is a tensor that
    // never came.
    for (const auto& [name, shape] : specs) {
        if (!seen.contains(name)) {
            return std::unexpected(fmt::format("it lacks tensor '{}'", name));
        }
    }
    return tensors;
}

// Rounds up to a multiple of 64: 100 becomes 163 / 64 * 64 = 128, while 128 and 0 stay as they
// are.
std::size_t aligned(std::size_t n) {
    return (n + kAlignment - 1) / kAlignment * kAlignment;
}

// A tensor as it is held: a matrix's f16 rows become `as` when its rows fit the blocks;
// vectors and the convolutions' three-dimensional kernels stay as stored.
TensorView held_view(TensorView view, std::optional<TensorType> as) {
    // The convolutions' biases, stored as [1, n], count as matrices here too. Their row length of
    // 1 keeps them unconverted, as it fills no block of more than one element.
    const bool matrix = view.ne[1] > 1 && view.ne[2] == 1 && view.ne[3] == 1;
    // With rows of 384, blocks of 32 fit 12 times and the matrix is converted; blocks of 256 would
    // leave 128 over, so it stays f16.
    if (as && view.type == TensorType::F16 && matrix &&
        view.ne[0] % type_info(*as).block_size == 0) {
        view.type = *as;
    }
    return view;
}

// Reads an f16 matrix a few rows at a time into `dst` as `type`, so that the f16 copy never
// takes memory of its own.
bool read_converted(Reader& reader, const TensorView& stored, TensorType type, std::byte* dst) {
    constexpr int64_t kRowsAtOnce = 64;
    const int64_t length = stored.row_length();
    // For rows of 384 this is 64 * 768 = 49152 bytes, whatever the number of rows in the matrix.
    std::vector<std::byte> half(static_cast<std::size_t>(kRowsAtOnce) * stored.row_bytes());
    std::vector<float> values(static_cast<std::size_t>(length));
    const std::size_t held_row = storage_bytes(type, length);
    for (int64_t r0 = 0; r0 < stored.rows(); r0 += kRowsAtOnce) {
        // The last round takes what is left: 100 rows are read as 64 and then 36.
        const int64_t count = std::min(kRowsAtOnce, stored.rows() - r0);
        if (!reader.read(half.data(), static_cast<std::size_t>(count) * stored.row_bytes())) {
            return false;
        }
        // Rows are numbered from 0 within the chunk, so the source uses r while the place in dst
        // uses r0 + r.
        const TensorView chunk{stored.type, {length, count, 1, 1}, half.data()};
        for (int64_t r = 0; r < count; ++r) {
            // Goes through f32, one row at a time, because quantize_row() takes floats.
            kernels::rows_to_f32(chunk, r, r + 1, values.data());
            quantize_row(type, values.data(), length,
                         dst + static_cast<std::size_t>(r0 + r) * held_row);
        }
    }
    return true;
}

std::expected<void, std::string> load_tensor_data(Reader& reader,
                                                  const std::vector<StoredTensor>& stored,
                                                  ModelFile& file, const ReadOptions& options) {
    // This sum and the loop below must use the same held_view() and aligned(), or the offsets
    // would run past the block.
    std::size_t total = 0;
    for (const auto& tensor : stored) {
        total += aligned(held_view(tensor.view, options.matrices_as).bytes());
    }
    std::byte* raw = allocate_large_pages(total);
    if (raw == nullptr) {
        return std::unexpected(
            fmt::format("there is not enough memory for the {} bytes of its weights", total));
    }
    // Ownership passes to the file before the first read, so a failure further down frees the
    // block along with the file.
    file.storage = std::shared_ptr<std::byte[]>(raw, FreeMemory{});
    file.storage_bytes = total;
    std::size_t offset = 0;
    for (const auto& tensor : stored) {
        std::byte* data = raw + offset;
        TensorView held = held_view(tensor.view, options.matrices_as);
        held.data = data;
        // The scan left the reader at the end of the file, so each tensor needs its own seek. An
        // unchanged type is read straight into place; a changed one goes through the conversion.
        const bool read =
            reader.seek(tensor.offset) &&
            (held.type == tensor.view.type ? reader.read(data, tensor.bytes)
                                           : read_converted(reader, tensor.view, held.type, data));
        if (!read) {
            return std::unexpected(
                fmt::format("the data of its tensor '{}' could not be read", tensor.name));
        }
        // The view points into file.storage and does not own it: whoever keeps a view must keep
        // the storage alive as well.
        file.tensors.emplace(tensor.name, held);
        offset += aligned(held.bytes());
    }
    return {};
}

// Adds the tensors of one transformer block of width n: 15 for an encoder block, and 24 for a
// decoder block, whose cross-attention brings 9 more.
void add_block(std::vector<TensorSpec>& specs, const std::string& prefix, int64_t n, bool cross) {
    const auto add = [&](const std::string& name, std::vector<int64_t> shape) {
        specs.push_back({prefix + name, std::move(shape)});
    };
    const auto attention = [&](const std::string& name) {
        add(name + "_ln.weight", {n});
        add(name + "_ln.bias", {n});
        add(name + ".query.weight", {n, n});
        add(name + ".query.bias", {n});
        // The key projection is the one with no bias; listing one would make scan_tensors() refuse
        // models for lacking it.
        add(name + ".key.weight", {n, n});
        add(name + ".value.weight", {n, n});
        add(name + ".value.bias", {n});
        add(name + ".out.weight", {n, n});
        add(name + ".out.bias", {n});
    };
    attention("attn");
    if (cross) {
        attention("cross_attn");
    }
    add("mlp_ln.weight", {n});
    add("mlp_ln.bias", {n});
    // Shapes give the row length first: this layer widens n to 4n, so at width 384 it has 1536
    // rows of 384, and mlp.2 the reverse.
    add("mlp.0.weight", {n, 4 * n});
    add("mlp.0.bias", {4 * n});
    add("mlp.2.weight", {4 * n, n});
    add("mlp.2.bias", {n});
}

// The file's parts in turn; what is wrong with it as a clause, for the sentence that names it.
std::expected<ModelFile, std::string> read_contents(Reader& reader, const ReadOptions& options) {
    uint32_t magic = 0;
    if (!reader.read(&magic, sizeof magic)) {
        return std::unexpected(ends_early("its magic number"));
    }
    if (magic != kGgmlMagic) {
        return std::unexpected(
            fmt::format("it is not a ggml Whisper model: it starts with 0x{:08x}, not 0x{:08x}",
                        magic, kGgmlMagic));
    }
    ModelFile file;
    auto hparams = read_hparams(reader);
    if (!hparams) {
        return std::unexpected(hparams.error());
    }
    file.hparams = *hparams;
    auto filters = read_mel_filters(reader, file.hparams);
    if (!filters) {
        return std::unexpected(filters.error());
    }
    file.mel_filters = std::move(*filters);
    auto words = read_words(reader, file.hparams);
    if (!words) {
        return std::unexpected(words.error());
    }
    file.words = std::move(*words);
    // The whole file is scanned before any weight is loaded, so a wrong or missing tensor is
    // reported without allocating memory for the weights.
    auto stored = scan_tensors(reader, file.hparams);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    if (auto loaded = load_tensor_data(reader, *stored, file, options); !loaded) {
        return std::unexpected(loaded.error());
    }
    return file;
}

}  // namespace

// Lists every tensor by name and shape, in no order the file has to follow. With 4 encoder and 4
// decoder layers that makes 11 + 4 * 15 + 4 * 24 = 167.
std::vector<TensorSpec> whisper_tensor_specs(const Hparams& h) {
    const int64_t na = h.n_audio_state;
    const int64_t nt = h.n_text_state;
    std::vector<TensorSpec> specs{
        {"encoder.positional_embedding", {na, h.n_audio_ctx}},
        {"encoder.conv1.weight", {3, h.n_mels, na}},
        {"encoder.conv1.bias", {na}},
        {"encoder.conv2.weight", {3, na, na}},
        {"encoder.conv2.bias", {na}},
        {"encoder.ln_post.weight", {na}},
        {"encoder.ln_post.bias", {na}},
        {"decoder.positional_embedding", {nt, h.n_text_ctx}},
        {"decoder.token_embedding.weight", {nt, h.n_vocab}},
        {"decoder.ln.weight", {nt}},
        {"decoder.ln.bias", {nt}},
    };
    for (int i = 0; i < h.n_audio_layer; ++i) {
        add_block(specs, fmt::format("encoder.blocks.{}.", i), na, false);
    }
    for (int i = 0; i < h.n_text_layer; ++i) {
        add_block(specs, fmt::format("decoder.blocks.{}.", i), nt, true);
    }
    return specs;
}

std::vector<int64_t> stored_dims(const TensorSpec& spec) {
    // Only the dimensions differ, not the data: a bias of 384 is expected as [1, 384], and its
    // loaded view keeps those two dimensions.
    if (spec.name == "encoder.conv1.bias" || spec.name == "encoder.conv2.bias") {
        return {1, spec.shape[0]};
    }
    return spec.shape;
}

std::expected<ModelFile, std::string> read_model_file(const std::filesystem::path& path,
                                                      ReadOptions options) {
    // With an error code, a missing file becomes a message instead of an exception.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return std::unexpected(fmt::format("The model file {} could not be read: {}.",
                                           path.string(), error.message()));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected(fmt::format("The model file {} could not be opened: {}.",
                                           path.string(), std::strerror(errno)));
    }
    Reader reader(in, size);
    auto file = read_contents(reader, options);
    if (!file) {
        return std::unexpected(
            fmt::format("The model file {} cannot be used: {}.", path.string(), file.error()));
    }
    file->file_bytes = size;
    return file;
}

}  // namespace wim_dax::stt::engines::whisper_ggml
