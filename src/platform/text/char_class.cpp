/*
 * Answers for ASCII characters with plain range checks and passes those from U+0080 up to ICU's
 * property functions. remove_zero_width steps through UTF-8 text with next_char and copies the
 * characters it keeps.
 */
#include "platform/text/char_class.h"

#include <unicode/uchar.h>

namespace wim_dax::text {

bool is_white_space(char32_t c) {
    if (c < 0x80) {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_alphabetic(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    return u_isUAlphabetic(static_cast<UChar32>(c));
}

bool is_alphanumeric(char32_t c) {
    if (c < 0x80) {
        return is_alphabetic(c) || (c >= '0' && c <= '9');
    }
    if (is_alphabetic(c)) {
        return true;
    }
    // Numbers that are not decimal digits count too: U+00BD, one half, is not alphabetic but has
    // the type U_OTHER_NUMBER.
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_uppercase(char32_t c) {
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z';
    }
    return u_isUUppercase(static_cast<UChar32>(c));
}

bool is_lowercase(char32_t c) {
    if (c < 0x80) {
        return c >= 'a' && c <= 'z';
    }
    return u_isULowercase(static_cast<UChar32>(c));
}

bool is_ascii_punctuation(char32_t c) {
    return c > 0x20 && c < 0x7F && !is_alphanumeric(c);
}

std::string remove_zero_width(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = next_char(text, at);
        if (c != 0x200B && c != 0x200C && c != 0x200D && c != 0xFEFF) {
            // Copies the source bytes instead of encoding `c` again, so an invalid sequence, which
            // reads as U+FFFD, stays as it was.
            out += text.substr(start, at - start);
        }
    }
    return out;
}

}  // namespace wim_dax::text
