/*
 * Reading rests on decode_utf8_at, which takes one character or one broken sequence and tells how
 * many bytes it covered. next_char steps forward with it, and previous_char_start uses it to
 * confirm a start found by walking back. Validation, repair, counting and cutting are loops over
 * these. A decoded length is at least 1, so the forward loops always advance.
 */
#include "platform/text/utf8.h"

namespace wim_dax::text {
namespace {

// False past the end of the text, so a sequence cut off there counts as broken and is not read
// beyond the view.
bool in_range(std::string_view text, std::size_t pos, unsigned char low, unsigned char high) {
    if (pos >= text.size()) {
        return false;
    }
    const auto byte = static_cast<unsigned char>(text[pos]);
    return byte >= low && byte <= high;
}

bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

// Splits the code into groups of six bits, with the length marked in the lead byte: U+20AC becomes
// E2 82 AC. The code is not checked, so the caller must pass a valid one, not a surrogate or a
// value above U+10FFFF.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

Utf8Char decode_utf8_at(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    // Each lead byte allows a narrower range for its first continuation byte; the rest take
    // 80..BF. A broken sequence covers the lead and the continuation bytes that did fit.
    std::size_t count = 0;
    unsigned char first_low = 0x80;
    unsigned char first_high = 0xBF;
    char32_t code = 0;
    // C0 and C1 could only begin overlong forms of ASCII, so they fall to the last branch with
    // stray continuation bytes and F5..FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        code = lead & 0x0F;
        // After E0, a byte below A0 would be an overlong form of a code under U+0800; after ED,
        // one above 9F would give a surrogate.
        first_low = lead == 0xE0 ? 0xA0 : 0x80;
        first_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        code = lead & 0x07;
        // After F0, a byte below 90 would be an overlong form of a code under U+10000; after F4,
        // one above 8F would pass U+10FFFF.
        first_low = lead == 0xF0 ? 0x90 : 0x80;
        first_high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0xFFFD, 1, false};
    }
    for (std::size_t i = 1; i <= count; ++i) {
        const bool fits = i == 1 ? in_range(text, pos + i, first_low, first_high)
                                 : in_range(text, pos + i, 0x80, 0xBF);
        if (!fits) {
            // `i` equals the lead plus the continuation bytes that fitted. E2 82 41 fails at i =
            // 2, so two bytes are taken and 41 is read next as a character of its own.
            return {0xFFFD, i, false};
        }
        // Each byte adds six bits: for E2 82 AC the code goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    }
    return {code, count + 1, true};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char c = decode_utf8_at(text, pos);
        if (!c.valid) {
            return false;
        }
        pos += c.length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8Char c = decode_utf8_at(bytes, pos);
        if (c.valid) {
            out.append(bytes.substr(pos, c.length));
        } else {
            append_utf8(out, 0xFFFD);
        }
        pos += c.length;
    }
    return out;
}

char32_t next_char(std::string_view text, std::size_t& at) {
    const Utf8Char c = decode_utf8_at(text, at);
    at += c.length;
    return c.code;
}

std::size_t previous_char_start(std::string_view text, std::size_t end) {
    // The lead byte is at most three continuation bytes back; when the sequence read from it
    // does not end at `end`, the last byte stands alone.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_continuation(text[start])) {
        --start;
    }
    // For C3 A9 80 with `end` 3 the walk reaches 0, but the sequence there is only 2 long, so the
    // stray 80 at offset 2 is the answer.
    return start + decode_utf8_at(text, start).length == end ? start : end - 1;
}

char32_t last_char(std::string_view text) {
    std::size_t at = previous_char_start(text, text.size());
    return next_char(text, at);
}

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        next_char(text, at);
    }
    return count;
}

std::string_view utf8_last_chars(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    // Steps back from the end, so the text before the kept characters need not be decoded.
    for (; count > 0 && start > 0; --count) {
        start = previous_char_start(text, start);
    }
    return text.substr(start);
}

std::string_view utf8_first_chars(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (; count > 0 && end < text.size(); --count) {
        // Moves `end` past a whole character, so the cut never splits a valid one.
        next_char(text, end);
    }
    return text.substr(0, end);
}

}  // namespace wim_dax::text
