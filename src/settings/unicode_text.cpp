/*
 * Trims, checks and lowers UTF-8 text. Trimming and validation share one strict decoder, whose
 * failure value is not white space, so trimming stops at malformed bytes and keeps them.
 */
#include "settings/unicode_text.h"

#include <cstdint>

namespace wim_dax::settings {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

namespace {

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that cannot start one.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Decodes the well-formed sequence at `at`; 0xFFFFFFFF when it is not one.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length) {
    length = sequence_length(static_cast<unsigned char>(text[at]));
    if (length == 0 || at + length > text.size()) {
        return 0xFFFFFFFF;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (length == 1) {
        return byte(0);
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4.
    char32_t c = byte(0) & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0xFFFFFFFF;
        }
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // Two-byte overlong forms are already refused by their lead byte.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    const bool invalid = (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
    return overlong || invalid ? 0xFFFFFFFF : c;
}

// Start of the character that ends just before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
    // Needs `end` above 0. Steps back over at most three continuation bytes.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return start;
}

}  // namespace

// The result is a view into `text` and lives no longer than its buffer.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t length = 0;
    while (begin < text.size() && is_white_space(decode_at(text, begin, length))) {
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = previous_start(text, end);
        // The length check protects stray bytes: for a space followed by 0x80, `start` lands on
        // the space, which decodes with length 1 while two bytes remain, so nothing is cut.
        if (!is_white_space(decode_at(text, start, length)) || start + length != end) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::optional<std::string> non_empty_trimmed(std::optional<std::string> text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_white_space(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // Copied because `trimmed` points into the parameter, which ends with the call.
    return std::string(trimmed);
}

bool is_valid_utf8(std::string_view text) {
    std::size_t length = 0;
    for (std::size_t at = 0; at < text.size(); at += length) {
        // Returning at once also matters for the loop, since a bad lead byte sets `length` to 0.
        if (decode_at(text, at, length) == 0xFFFFFFFF) {
            return false;
        }
    }
    return true;
}

std::string to_lower_ascii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        // Bytes of multi-byte characters lie outside A to Z and stay as they are.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

}  // namespace wim_dax::settings
