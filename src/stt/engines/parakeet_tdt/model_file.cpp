/*
 * Reads and writes the model file record by record. ModelFile::open checks the header, keeps the
 * tokenizer's pieces, then walks the tensor records, noting where each one's data lies and seeking
 * past it without loading it. ModelFile::read later looks a tensor up in that table and fills the
 * caller's buffer from the noted offset. ModelFileWriter puts out the same fields in the same
 * order, header first and then one call per tensor, so the two sides have to change together.
 */
#include "stt/engines/parakeet_tdt/model_file.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "platform/text/printable_bytes.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

namespace fs = std::filesystem;

// Takes fields from the stream in order and measures a stored length against what is left of the
// file, so that a damaged length fails before it allocates or seeks. It borrows the stream and
// must not outlive it.
class Reader {
public:
    Reader(std::ifstream& in, std::uint64_t size) : in_(in), size_(size) {}

    template <typename T>
    bool value(T& out) {
        return bytes(&out, sizeof out);
    }
    bool text(std::string& out, std::uint32_t limit) {
        std::uint32_t length = 0;
        if (!value(length) || length > limit || length > left()) {
            return false;
        }
        out.resize(length);
        return bytes(out.data(), length);
    }
    bool skip(std::uint64_t bytes) {
        if (bytes > left()) {
            return false;
        }
        in_.seekg(static_cast<std::streamoff>(bytes), std::ios::cur);
        return static_cast<bool>(in_);
    }
    std::uint64_t position() { return static_cast<std::uint64_t>(in_.tellg()); }
    std::uint64_t left() { return size_ - position(); }

private:
    bool bytes(void* out, std::size_t count) {
        in_.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(in_.gcount()) == count;
    }

    std::ifstream& in_;
    std::uint64_t size_;
};

// Compared as integers, before the cast to TensorType, so that type_info is asked only for a type
// its table holds.
bool known_type(std::int32_t type) {
    return std::ranges::any_of(cpu_math::kTypeInfos, [&](const cpu_math::TypeInfo& info) {
        return static_cast<std::int32_t>(info.type) == type;
    });
}

// A tensor's name, type and number of values, up to its data; what is wrong, when it is not one.
std::expected<std::pair<std::string, FileTensor>, std::string> read_record(Reader& reader) {
    std::string name;
    if (!reader.text(name, kMostNameBytes)) {
        return std::unexpected(
            fmt::format("has a name that is cut short or longer than {} bytes", kMostNameBytes));
    }
    std::int32_t type = 0;
    FileTensor tensor;
    if (!reader.value(type) || !known_type(type)) {
        return std::unexpected(
            fmt::format("gives the tensor {} a block type this program does "
                        "not know",
                        text::printable_bytes(name)));
    }
    tensor.type = static_cast<TensorType>(type);
    const auto& info = cpu_math::type_info(tensor.type);
    // Data comes in whole blocks: with blocks of 32 values, 64 values pass and 65 are refused. The
    // sign is tested too, so storage_bytes never gets a negative count.
    if (!reader.value(tensor.elements) || tensor.elements <= 0 ||
        tensor.elements % info.block_size != 0) {
        return std::unexpected(fmt::format(
            "gives the tensor {} a number of values that is not a positive multiple of its {} "
            "blocks",
            text::printable_bytes(name), info.name));
    }
    // Past what a file holds when the count is huge: then the skip of them fails.
    tensor.bytes = cpu_math::storage_bytes(tensor.type, tensor.elements);
    // The reader now stands at the first data byte. A record that starts at byte 1000 with a
    // three-letter name has 4 + 3 + 4 + 8 bytes ahead of its data, which gives offset 1019.
    tensor.offset = reader.position();
    return std::pair{std::move(name), tensor};
}

}  // namespace

std::expected<ModelFile, std::string> ModelFile::open(const fs::path& path) {
    ModelFile file;
    file.path_ = path;
    std::error_code error;
    const auto size = fs::file_size(path, error);
    file.in_.open(path, std::ios::binary);
    if (error || !file.in_) {
        return std::unexpected(
            fmt::format("The Parakeet model file {} cannot be opened.", path.string()));
    }
    const auto broken = [&](std::string_view why) {
        return std::unexpected(
            fmt::format("The Parakeet model file {} is damaged: {}.", path.string(), why));
    };
    Reader reader(file.in_, size);
    std::uint32_t magic = 0;
    std::uint32_t version = 0;
    if (!reader.value(magic) || magic != kFileMagic) {
        return std::unexpected(fmt::format(
            "The file {} is not a Parakeet model file made by this program.", path.string()));
    }
    if (!reader.value(version) || version != kFileVersion) {
        return std::unexpected(fmt::format(
            "The Parakeet model file {} is of version {}, which this program does not read; "
            "download the model again.",
            path.string(), version));
    }
    std::uint32_t count = 0;
    if (!reader.value(count) || count > kMostPieces) {
        return broken("its tokenizer's size is unreadable");
    }
    // Each piece takes its length's four bytes at least.
    if (count > reader.left() / 4) {
        return broken("its tokenizer is cut short");
    }
    // Sized only after the check above: with 100 bytes left, a count over 25 is already refused,
    // so a damaged count cannot allocate a million strings.
    file.pieces_.resize(count);
    for (auto& piece : file.pieces_) {
        if (!reader.text(piece, kMostPieceBytes)) {
            return broken("its tokenizer is cut short");
        }
    }
    // No count of tensors is stored: records follow one another until the file ends right after
    // the last one's data, and stray bytes there count as a broken record.
    while (reader.left() > 0) {
        auto tensor = read_record(reader);
        if (!tensor) {
            return broken(fmt::format("the record after {} tensors {}", file.tensors_.size(),
                                      tensor.error()));
        }
        if (!reader.skip(tensor->second.bytes)) {
            return broken(fmt::format("the tensor {} runs past its end",
                                      text::printable_bytes(tensor->first)));
        }
        // Of two records with the same name, the later one wins.
        file.tensors_.insert_or_assign(std::move(tensor->first), tensor->second);
    }
    return file;
}

std::expected<void, std::string> ModelFile::read(std::string_view name, TensorType type,
                                                 std::int64_t elements, std::span<std::byte> out) {
    const auto found = tensors_.find(name);
    if (found == tensors_.end()) {
        return std::unexpected(
            fmt::format("The Parakeet model file {} has no tensor {}.", path_.string(), name));
    }
    const FileTensor& tensor = found->second;
    // Nothing is converted here: asking for F16 where the file holds Q8_0 is refused, so a caller
    // that accepts both looks in tensors() first.
    if (tensor.type != type || tensor.elements != elements) {
        return std::unexpected(fmt::format(
            "The Parakeet model file {} holds {} as {} {} values where this program needs {} {} "
            "values; download the model again.",
            path_.string(), name, tensor.elements, cpu_math::type_info(tensor.type).name, elements,
            cpu_math::type_info(type).name));
    }
    if (out.size() != tensor.bytes) {
        return std::unexpected(fmt::format(
            "The Parakeet model file {} holds {} in {} bytes, where this program has room for {}.",
            path_.string(), name, tensor.bytes, out.size()));
    }
    // An earlier read that came up short leaves the stream's fail bits set, and the seek would
    // then fail too. With them cleared and an absolute offset, tensors can be read in any order.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(tensor.offset));
    in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (static_cast<std::size_t>(in_.gcount()) != out.size()) {
        return std::unexpected(fmt::format("The Parakeet model file {} could not be read at {}.",
                                           path_.string(), name));
    }
    return {};
}

// Once a write fails, `ok` skips the rest. Counts and lengths are not checked here, and open
// refuses those above kMostPieces and kMostPieceBytes, so the caller has to keep within them.
bool ModelFileWriter::write_header(std::span<const std::string> pieces) {
    bool ok = out_.write_value(kFileMagic) && out_.write_value(kFileVersion) &&
              out_.write_value(static_cast<std::uint32_t>(pieces.size()));
    for (const auto& piece : pieces) {
        ok = ok && out_.write_value(static_cast<std::uint32_t>(piece.size())) &&
             out_.write(piece.data(), piece.size());
    }
    return ok;
}

// Writes the fields in the order read_record takes them, stopping at the first failure. `data` has
// to be exactly as long as storage_bytes gives for `type` and `elements`: its length is not
// stored, and a reader would look for the next record in the wrong place.
bool ModelFileWriter::write_tensor(std::string_view name, TensorType type, std::int64_t elements,
                                   std::span<const std::byte> data) {
    return out_.write_value(static_cast<std::uint32_t>(name.size())) &&
           out_.write(name.data(), name.size()) &&
           out_.write_value(static_cast<std::int32_t>(type)) && out_.write_value(elements) &&
           out_.write(data.data(), data.size());
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
