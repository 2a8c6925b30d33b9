/*
 * Classifies, trims, counts and converts characters with ICU. The scans over UTF-8 text share one
 * decoding step, which moves a byte offset past each character, so offsets taken between steps
 * never split one. Trimming returns views into the caller's text, which must outlive them.
 */
#include "history/text_units.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <array>

namespace wim_dax::history {

bool is_white_space(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_alphanumeric(char32_t c) {
    const auto code = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC)) {
        return true;
    }
    // Characters such as '5' or '½' are not Alphabetic, so the number categories are tested
    // separately.
    const auto type = u_charType(code);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The offset must be below the text's size, since the decoder reads a byte before it checks the
// end; the loops here test that first. Each call moves at least one byte, so they end.
char32_t next_char(std::string_view text, std::size_t& at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    auto index = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    at = static_cast<std::size_t>(index);
    // A byte that is not UTF-8 stands for itself outside every character class.
    return c < 0 ? char32_t{0xFFFFFFFF} : static_cast<char32_t>(c);
}

// Scans forward and remembers the offset after the last character that is not white space. For "a
// b  " that is 3, giving "a b"; a blank text leaves it 0 and gives an empty view.
std::string_view trim_end(std::string_view text) {
    std::size_t end = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (!is_white_space(next_char(text, at))) {
            end = at;
        }
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        if (!is_white_space(next_char(text, at))) {
            return trim_end(text.substr(start));
        }
    }
    return {};
}

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        next_char(text, at);
    }
    return count;
}

// A word is counted at its first character, so runs of blanks and blanks at either end add
// nothing: " a  bc " gives 2.
std::size_t count_words(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    for (std::size_t at = 0; at < text.size();) {
        const bool space = is_white_space(next_char(text, at));
        if (!space && !in_word) {
            ++words;
        }
        in_word = !space;
    }
    return words;
}

bool has_meaningful_text(std::string_view text) {
    const auto trimmed = trim(text);
    for (std::size_t at = 0; at < trimmed.size();) {
        if (is_alphanumeric(next_char(trimmed, at))) {
            return true;
        }
    }
    return false;
}

void append_utf8(std::string& out, char32_t c) {
    std::array<std::uint8_t, U8_MAX_LENGTH> bytes{};
    std::int32_t length = 0;
    UBool error = false;
    // Surrogates and values above 0x10FFFF have no UTF-8 form; they set the error and leave the
    // output unchanged.
    U8_APPEND(bytes.data(), length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
    if (error) {
        return;
    }
    out.append(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length));
}

std::string lower_case(char32_t c) {
    // Two units are needed because characters above 0xFFFF take a surrogate pair in UTF-16.
    std::array<UChar, 2> source{};
    std::int32_t source_length = 0;
    UBool error = false;
    U16_APPEND(source.data(), source_length, 2, static_cast<UChar32>(c), error);
    std::array<UChar, 8> lowered{};
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        u_strToLower(lowered.data(), lowered.size(), source.data(), source_length, "", &status);
    std::string out;
    // When the mapping fails, the character is kept as it is; one that cannot be encoded gives an
    // empty string.
    if (error || U_FAILURE(status)) {
        append_utf8(out, c);
        return out;
    }
    // Decoding by character joins surrogate pairs again before they are written as UTF-8.
    for (std::int32_t i = 0; i < length;) {
        UChar32 unit = 0;
        U16_NEXT(lowered.data(), i, length, unit);
        append_utf8(out, static_cast<char32_t>(unit));
    }
    return out;
}

}  // namespace wim_dax::history
