/*
 * Draws bytes from getrandom and shapes them into hexadecimal text or version-4 UUIDs. Every value
 * comes from random_bytes, which either fills the whole request or aborts, so callers have no
 * error to handle.
 */
#include "platform/random/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/core.h>

namespace wim_dax::random {

namespace {

std::string hex_text(const std::vector<unsigned char>& bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        hex += fmt::format("{:02x}", byte);
    }
    return hex;
}

}  // namespace

std::vector<unsigned char> random_bytes(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        // One call may deliver fewer bytes than asked for, so the loop continues behind those
        // already filled.
        const ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "The system random source failed: %s\n", std::strerror(errno));
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::string random_hex(std::size_t count) {
    return hex_text(random_bytes(count));
}

namespace {

std::vector<unsigned char> uuid_bytes() {
    auto bytes = random_bytes(16);
    // The high four bits of byte 6 carry the version and the top two of byte 8 the variant: 0xAB
    // becomes 0x4B in the first, 0xFF becomes 0xBF in the second. The other 122 bits stay random.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    return bytes;
}

}  // namespace

std::string uuid_v4() {
    const auto b = uuid_bytes();
    return fmt::format(
        "{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}"
        "{:02x}{:02x}",
        b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
        b[14], b[15]);
}

std::string uuid_v4_simple() {
    return hex_text(uuid_bytes());
}

}  // namespace wim_dax::random
