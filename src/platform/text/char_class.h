#pragma once

// Unicode properties of characters, and scans of a text's characters by them. U+FFFD, which an
// invalid byte sequence reads as, is in none of the classes.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/utf8.h"

namespace wim_dax::text {

// The Unicode White_Space property.
bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
// Alphabetic or numeric (decimal digit, letter number or other number) in any script.
bool is_alphanumeric(char32_t c);
bool is_uppercase(char32_t c);
bool is_lowercase(char32_t c);
bool is_ascii_punctuation(char32_t c);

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

// The text without the zero-width characters U+200B, U+200C, U+200D and U+FEFF.
std::string remove_zero_width(std::string_view text);

}  // namespace wim_dax::text
