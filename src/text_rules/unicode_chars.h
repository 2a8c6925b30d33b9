#pragma once

// UTF-8 text as Unicode scalar values, with the character properties and case mappings the
// text passes use. Bytes that are not well-formed UTF-8 read as U+FFFD, one byte each.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "settings/unicode_text.h"

namespace wim_dax::text_rules {

// The character starting at `at`; `at` moves past it.
char32_t next_char(std::string_view text, std::size_t& at);
// Start of the character that ends at `end` (which is greater than 0).
std::size_t previous_char_start(std::string_view text, std::size_t end);
// The last character of a non-empty text.
char32_t last_char(std::string_view text);

std::size_t char_count(std::string_view text);

bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
// Alphabetic or numeric (decimal digit, letter number or other number).
bool is_alphanumeric(char32_t c);
bool is_uppercase(char32_t c);
bool is_ascii_punctuation(char32_t c);

// Full Unicode case mappings (language-independent).
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// The first character mapped to upper case, the rest unchanged.
std::string upper_first(std::string_view text);
using settings::to_lower_ascii;
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

// Removes characters for which `drop` holds, at the start, the end or both ends.
template <typename Pred>
std::string_view trim_start_if(std::string_view text, Pred drop) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        if (!drop(next_char(text, next))) {
            break;
        }
        at = next;
    }
    return text.substr(at);
}

template <typename Pred>
std::string_view trim_end_if(std::string_view text, Pred drop) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t start = previous_char_start(text, end);
        std::size_t at = start;
        if (!drop(next_char(text, at))) {
            break;
        }
        end = start;
    }
    return text.substr(0, end);
}

template <typename Pred>
std::string_view trim_if(std::string_view text, Pred drop) {
    return trim_end_if(trim_start_if(text, drop), drop);
}

inline std::string_view trim(std::string_view text) {
    return trim_if(text, is_white_space);
}
inline std::string_view trim_start(std::string_view text) {
    return trim_start_if(text, is_white_space);
}
inline std::string_view trim_end(std::string_view text) {
    return trim_end_if(text, is_white_space);
}
inline bool is_blank(std::string_view text) {
    return trim(text).empty();
}

// True when some character satisfies `pred`.
template <typename Pred>
bool any_char(std::string_view text, Pred pred) {
    for (std::size_t at = 0; at < text.size();) {
        if (pred(next_char(text, at))) {
            return true;
        }
    }
    return false;
}

// The pieces between runs of white space, none empty.
std::vector<std::string_view> split_white_space(std::string_view text);
std::size_t word_count(std::string_view text);

std::string join(const std::vector<std::string>& pieces, std::string_view separator);

// The text without the zero-width characters U+200B, U+200C, U+200D and U+FEFF.
std::string remove_zero_width(std::string_view text);

}  // namespace wim_dax::text_rules
