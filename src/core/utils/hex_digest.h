#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace wim_dax::core {

// The 64 lower-case hexadecimal characters of a 32-byte digest (SHA-256), high nibble first.
std::string hex_digest(const std::array<std::uint8_t, 32>& digest);

}  // namespace wim_dax::core
