#pragma once

// The engine's own model file, made from NVIDIA's checkpoint: a magic number and version, the
// tokenizer's pieces by id, then one record per tensor (its name, block type, number of values
// and data), as the engine holds it in memory. Read one tensor at a time, into the engine's own
// buffers, so that loading holds each byte once.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stt/engines/cpu_math/model_file_output.h"
#include "stt/engines/cpu_math/tensor_types.h"

namespace wim_dax::stt::engines::parakeet_tdt {

using cpu_math::TensorType;

inline constexpr std::uint32_t kFileMagic = 0x54504457;  // "WDPT"
inline constexpr std::uint32_t kFileVersion = 1;

// The file's name in the model's folder.
inline constexpr std::string_view kModelFileName = "parakeet-tdt.bin";

// Beyond what a Parakeet checkpoint has: the reader takes a larger number for a damaged file, so
// the tokenizer and the maker refuse one before anything is written.
inline constexpr std::uint32_t kMostPieces = 1u << 20;
inline constexpr std::uint32_t kMostPieceBytes = 1u << 10;
inline constexpr std::uint32_t kMostNameBytes = 1u << 10;

struct FileTensor {
    TensorType type = TensorType::F32;
    std::int64_t elements = 0;
    std::uint64_t offset = 0;  // of its data, from the start of the file
    std::uint64_t bytes = 0;
};

// One reader per thread: reading moves the file's position.
class ModelFile {
public:
    // Fails with a sentence when the file is missing, is not such a file, or a record runs
    // past its end.
    static std::expected<ModelFile, std::string> open(const std::filesystem::path& path);

    const std::vector<std::string>& pieces() const { return pieces_; }
    const std::map<std::string, FileTensor, std::less<>>& tensors() const { return tensors_; }

    // The tensor's data, which must be of `type` and number `elements` values, into `out`
    // (its bytes exactly).
    std::expected<void, std::string> read(std::string_view name, TensorType type,
                                          std::int64_t elements, std::span<std::byte> out);

private:
    std::filesystem::path path_;
    std::ifstream in_;
    std::vector<std::string> pieces_;
    std::map<std::string, FileTensor, std::less<>> tensors_;
};

// Writes the file's records in turn into a partial output.
class ModelFileWriter {
public:
    explicit ModelFileWriter(cpu_math::PartialOutput& out) : out_(out) {}

    bool write_header(std::span<const std::string> pieces);
    bool write_tensor(std::string_view name, TensorType type, std::int64_t elements,
                      std::span<const std::byte> data);

private:
    cpu_math::PartialOutput& out_;
};

}  // namespace wim_dax::stt::engines::parakeet_tdt
