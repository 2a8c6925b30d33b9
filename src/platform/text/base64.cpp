/*
 * Converts between bytes and padded Base64 text, accepting only the exact form that the encoder
 * writes. Decoding checks the length, then the padding, then each symbol, and reports the first
 * problem with its offset where there is one. Both directions gather bits in an integer and cut
 * them into groups of 8 or 6.
 */
#include "platform/text/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/core.h>

namespace wim_dax::text {
namespace {

constexpr std::int8_t kNotASymbol = -1;

// Covers all 256 byte values, so any input byte can be looked up without a range check once it is
// cast to unsigned char.
constexpr std::array<std::int8_t, 256> symbol_values() {
    std::array<std::int8_t, 256> values{};
    values.fill(kNotASymbol);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}

constexpr auto kValues = symbol_values();

std::string describe(char symbol) {
    const auto byte = static_cast<unsigned char>(symbol);
    // Visible ASCII is quoted; everything else, the space included, is shown in hex, as in "byte
    // 0x20".
    return byte >= 0x21 && byte <= 0x7E ? fmt::format("'{}'", symbol)
                                        : fmt::format("byte 0x{:02X}", byte);
}

std::string invalid_symbol(std::string_view text, std::size_t at) {
    return fmt::format("invalid symbol {} at offset {}", describe(text[at]), at);
}

// The number of "=" that end the text: 0, 1 or 2, and only at the end.
std::expected<std::size_t, std::string> padding_of(std::string_view text) {
    const std::size_t first = text.find('=');
    if (first == std::string_view::npos) {
        return 0;
    }
    const std::size_t count = text.size() - first;
    // "A===" fails on the count of 3, and "QQ=A" because a symbol follows the first "=" at offset
    // 2.
    if (count > 2 || text.find_first_not_of('=', first) != std::string_view::npos) {
        return std::unexpected(fmt::format("invalid padding at offset {}", first));
    }
    return count;
}

}  // namespace

std::expected<std::vector<std::byte>, std::string> decode_base64_strict(std::string_view text) {
    std::vector<std::byte> bytes;
    if (auto decoded = decode_base64_strict_into(text, bytes); !decoded) {
        return std::unexpected(decoded.error());
    }
    return bytes;
}

std::expected<void, std::string> decode_base64_strict_into(std::string_view text,
                                                           std::vector<std::byte>& bytes) {
    // Old content goes even when decoding fails, and an error at a later symbol leaves the bytes
    // decoded so far. Empty text passes the checks and gives no bytes.
    bytes.clear();
    if (text.size() % 4 != 0) {
        return std::unexpected(
            fmt::format("invalid length {}: not a multiple of 4 symbols", text.size()));
    }
    const auto padding = padding_of(text);
    if (!padding) {
        return std::unexpected(padding.error());
    }
    const std::size_t symbols = text.size() - *padding;
    bytes.reserve(symbols * 3 / 4);
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t at = 0; at < symbols; ++at) {
        const auto value = kValues[static_cast<unsigned char>(text[at])];
        if (value == kNotASymbol) {
            return std::unexpected(invalid_symbol(text, at));
        }
        // For "TWE=", T (19) and W (22) give 1238 with 12 bits held; shifting out 4 yields 77,
        // "M". E (4) then completes 97, "a", and leaves two zero bits. Older bits remain above the
        // held ones, which is why the byte is masked.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::byte>((bits >> held) & 0xFF));
        }
    }
    // The bits left over belong to no byte and must be zero, so each text has one decoding.
    if (held > 0 && (bits & ((1u << held) - 1)) != 0) {
        // "TWF=" ends here: F is 5, whose two lowest bits are 01. Bits are held only after a
        // symbol was read, so the index cannot fall below zero.
        return std::unexpected(fmt::format("invalid last symbol {} at offset {}",
                                           describe(text[symbols - 1]), symbols - 1));
    }
    return {};
}

std::string base64_encode(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 symbols.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            // The shift also happens for absent bytes, which fills the group with the zero bits
            // that the decoder demands.
            group <<= 8;
            if (j < left) {
                group |= static_cast<unsigned char>(bytes[i + j]);
            }
        }
        for (std::size_t j = 0; j < 4; ++j) {
            // n bytes need n + 1 symbols: the single byte "M" gives the group 0x4D0000, symbols 19
            // and 16, and so "TQ==".
            out.push_back(j <= left ? kAlphabet[(group >> (18 - 6 * j)) & 0x3F] : '=');
        }
    }
    return out;
}

}  // namespace wim_dax::text
