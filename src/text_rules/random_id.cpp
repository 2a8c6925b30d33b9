/*
 * Fills 16 bytes from getrandom, stamps the UUID version and variant bits into them and spells
 * them out as hex, throwing when the random source fails.
 */
#include "text_rules/random_id.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace wim_dax::text_rules {

std::string random_uuid_hex() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // A call may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // resumes at the first unfilled byte.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("The system random source is unavailable.");
        }
        filled += static_cast<std::size_t>(got);
    }
    // The high nibble becomes 4 and the top two bits of byte 8 become 10: 0xAB turns into 0x4B
    // here, 0xFF into 0xBF below.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (const std::uint8_t byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace wim_dax::text_rules
