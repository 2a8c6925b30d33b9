#pragma once

// Reading a safetensors file: an 8-byte little-endian header length, a JSON header naming each
// tensor's type, shape and byte range, then the tensors' bytes. Tensors are read one at a time,
// so a checkpoint larger than the memory can still be converted.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::stt::engines::cpu_math {

// Integer tensors (a batch norm's counters) are listed but not read.
enum class StoredType { F32, F16, BF16, I64 };

struct StoredTensor {
    StoredType type = StoredType::F32;
    std::vector<int64_t> shape;  // outermost first
    std::uint64_t offset = 0;    // from the start of the file
    std::uint64_t bytes = 0;

    int64_t elements() const;
};

// One reader per thread: reading moves the file's position.
class SafetensorsFile {
public:
    // Fails with a sentence when the file is missing, its header is not readable or a tensor's
    // range lies outside the file or disagrees with its shape.
    static std::expected<SafetensorsFile, std::string> open(const std::filesystem::path& path);

    const std::map<std::string, StoredTensor, std::less<>>& tensors() const { return tensors_; }

    // The tensor's values as f32, in the stored order.
    std::expected<std::vector<float>, std::string> read_f32(std::string_view name);

private:
    std::filesystem::path path_;
    std::ifstream in_;
    std::map<std::string, StoredTensor, std::less<>> tensors_;
};

}  // namespace wim_dax::stt::engines::cpu_math
