/*
 * Reads tensors from a safetensors file in two stages. Opening parses the JSON header and checks
 * each tensor's byte range against the file size and its shape, keeping only type, shape and
 * place; the data stay on disk. Reading a tensor by name then seeks to its bytes and widens them
 * to float32, relying on those checks. Reads share one stream and its position, so calls on the
 * same object must not overlap.
 */
#include "stt/engines/cpu_math/safetensors_file.h"

#include <bit>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/text/printable_bytes.h"
#include "stt/engines/cpu_math/tensor_types.h"

namespace wim_dax::stt::engines::cpu_math {
namespace {

namespace fs = std::filesystem;

// A header larger than this is not one a checkpoint of ours has.
constexpr std::uint64_t kHeaderLimit = 100ull << 20;

// The error text begins with a verb because open puts "the tensor" and its name in front;
// tensor_of words its own errors the same way.
std::expected<StoredType, std::string> stored_type(std::string_view name) {
    if (name == "F32") {
        return StoredType::F32;
    }
    if (name == "F16") {
        return StoredType::F16;
    }
    if (name == "BF16") {
        return StoredType::BF16;
    }
    if (name == "I64") {
        return StoredType::I64;
    }
    return std::unexpected(fmt::format("holds {} values, which this program does not read",
                                       text::printable_bytes(name)));
}

std::uint64_t element_bytes(StoredType type) {
    switch (type) {
        case StoredType::I64:
            return 8;
        case StoredType::F32:
            return 4;
        default:
            return 2;
    }
}

// Offsets in the header count from the end of the header, so data_start is added to them. A
// missing key or a value of the wrong type throws a JSON exception, which open catches.
std::expected<StoredTensor, std::string> tensor_of(const nlohmann::json& entry,
                                                   std::uint64_t data_start,
                                                   std::uint64_t file_size) {
    StoredTensor tensor;
    auto type = stored_type(entry.at("dtype").get<std::string>());
    if (!type) {
        return std::unexpected(type.error());
    }
    tensor.type = *type;
    tensor.shape = entry.at("shape").get<std::vector<int64_t>>();
    const auto range = entry.at("data_offsets").get<std::vector<std::uint64_t>>();
    // The size test must come first, as the others index the range. open has made sure that
    // data_start is not past file_size, so the subtraction cannot wrap.
    if (range.size() != 2 || range[1] < range[0] || range[1] > file_size - data_start) {
        return std::unexpected(std::string("has a byte range outside the file"));
    }
    tensor.offset = data_start + range[0];
    tensor.bytes = range[1] - range[0];
    // Divided, not multiplied: a product of a huge shape could wrap round to the range's size.
    const auto elements = tensor.elements();
    const std::uint64_t width = element_bytes(tensor.type);
    // An F32 tensor of shape [3, 4] has 12 elements and needs 48 bytes: 48 divides by 4 and gives
    // 12. The negative test catches the -1 of an unusable shape before the cast to unsigned.
    if (elements < 0 || tensor.bytes % width != 0 ||
        static_cast<std::uint64_t>(elements) != tensor.bytes / width) {
        return std::unexpected(std::string("has a byte range that does not fit its shape"));
    }
    return tensor;
}

// `out` sets the number of values, and `raw` must hold that many of the stored width. Any type but
// F32 is taken as two bytes wide, so I64 has to be refused before this call.
void widen(StoredType type, const std::vector<char>& raw, std::vector<float>& out) {
    const std::size_t n = out.size();
    if (n == 0) {
        return;  // an empty tensor has no buffer to copy from
    }
    if (type == StoredType::F32) {
        std::memcpy(out.data(), raw.data(), n * sizeof(float));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        uint16_t half;
        std::memcpy(&half, raw.data() + 2 * i, sizeof half);
        // BF16 is the upper half of a float32, so shifting restores it: 0x3F80 becomes 0x3F800000,
        // which is 1.0.
        out[i] = type == StoredType::F16 ? half_to_float(half)
                                         : std::bit_cast<float>(static_cast<uint32_t>(half) << 16);
    }
}

}  // namespace

// Gives -1 for a negative dimension or a product beyond int64_t, and 1 for an empty shape, a
// scalar. The limit is divided by dim to test before multiplying, and dim > 0 keeps a zero
// dimension out of that division. Dimensions are taken in order, so an overflow counts even if a
// later one is zero.
int64_t StoredTensor::elements() const {
    int64_t n = 1;
    for (const int64_t dim : shape) {
        if (dim < 0 || (dim > 0 && n > std::numeric_limits<int64_t>::max() / dim)) {
            return -1;
        }
        n *= dim;
    }
    return n;
}

std::expected<SafetensorsFile, std::string> SafetensorsFile::open(const fs::path& path) {
    const auto broken = [&](std::string_view why) {
        return std::unexpected(
            fmt::format("The checkpoint file {} cannot be read: {}.", path.string(), why));
    };
    std::error_code error;
    const std::uint64_t size = fs::file_size(path, error);
    if (error) {
        return broken(error.message());
    }
    SafetensorsFile file;
    file.path_ = path;
    file.in_.open(path, std::ios::binary);
    std::uint64_t header_size = 0;
    // The format stores the length as eight little-endian bytes, and they are read straight into
    // the integer, so the host must be little-endian too.
    if (!file.in_ || !file.in_.read(reinterpret_cast<char*>(&header_size), sizeof header_size)) {
        return broken("it ends before its header");
    }
    // Checked before the string below is allocated from this number. The eight bytes just read
    // show that the file has at least that many, so the subtraction does not wrap.
    if (header_size > kHeaderLimit || header_size > size - sizeof header_size) {
        return broken("its header length is larger than the file");
    }
    std::string header(header_size, '\0');
    if (!file.in_.read(header.data(), static_cast<std::streamsize>(header_size))) {
        return broken("it ends inside its header");
    }
    const std::uint64_t data_start = sizeof header_size + header_size;
    try {
        const auto parsed = nlohmann::json::parse(header);
        for (const auto& [name, entry] : parsed.items()) {
            // This reserved key holds free-form text about the file, with no dtype or offsets for
            // tensor_of to find.
            if (name == "__metadata__") {
                continue;
            }
            auto tensor = tensor_of(entry, data_start, size);
            if (!tensor) {
                return broken(
                    fmt::format("the tensor {} {}", text::printable_bytes(name), tensor.error()));
            }
            file.tensors_.emplace(name, std::move(*tensor));
        }
    } catch (const nlohmann::json::exception& e) {
        return broken(fmt::format("its header is not the JSON it should be ({})",
                                  text::printable_bytes(e.what())));
    }
    return file;
}

std::expected<std::vector<float>, std::string> SafetensorsFile::read_f32(std::string_view name) {
    const auto found = tensors_.find(name);
    if (found == tensors_.end()) {
        return std::unexpected(fmt::format("The checkpoint file {} has no tensor {}.",
                                           path_.string(), text::printable_bytes(name)));
    }
    const StoredTensor& tensor = found->second;
    if (tensor.type == StoredType::I64) {
        return std::unexpected(fmt::format(
            "The checkpoint file {} holds integers in tensor {}, not the floats expected.",
            path_.string(), text::printable_bytes(name)));
    }
    // The stored bytes and the widened floats are both in memory until the return; for a 16-bit
    // type that is six bytes per element.
    std::vector<char> raw(tensor.bytes);
    // A failed earlier read leaves its error flags on the stream, and seekg would then fail as
    // well.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(tensor.offset));
    if (!in_.read(raw.data(), static_cast<std::streamsize>(raw.size()))) {
        return std::unexpected(fmt::format("The checkpoint file {} could not be read at tensor {}.",
                                           path_.string(), text::printable_bytes(name)));
    }
    // The count cannot be -1 here, since open refuses a file with such a tensor.
    std::vector<float> values(static_cast<std::size_t>(tensor.elements()));
    widen(tensor.type, raw, values);
    return values;
}

}  // namespace wim_dax::stt::engines::cpu_math
