#pragma once

#include <openssl/sha.h>

#include <string>
#include <string_view>

#include <fmt/core.h>

namespace wim_dax::test {

// SHA-256 of the bytes as lower-case hexadecimal text.
inline std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    for (unsigned char byte : digest) {
        hex += fmt::format("{:02x}", byte);
    }
    return hex;
}

}  // namespace wim_dax::test
