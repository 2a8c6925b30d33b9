#pragma once

// SHA-256 of files, as lower-case hexadecimal text.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::models {

struct DigestError {
    bool opening = false;  // the file could not be opened (else: a read failed)
    std::string message;
};

// Reads the whole file through a buffer of `buffer_size` bytes.
std::expected<std::string, DigestError> sha256_file_hex(const std::filesystem::path& path,
                                                        std::size_t buffer_size);

// Equal lengths and equal bytes under ASCII case folding.
bool digests_match(std::string_view expected, std::string_view actual);

}  // namespace wim_dax::models
