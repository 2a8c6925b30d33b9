#pragma once

// Decoding UTF-8 text that comes from outside: validity, lossy repair and character counts.

#include <cstddef>
#include <string>
#include <string_view>

namespace wim_dax::text {

struct Utf8Char {
    char32_t code = 0;       // U+FFFD when the bytes are not valid UTF-8
    std::size_t length = 1;  // bytes taken: the character, or the longest invalid prefix (>= 1)
    bool valid = false;
};

// The character that starts at `pos` (which must be inside `text`).
Utf8Char decode_utf8_at(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view text);

// The bytes as UTF-8 text, with U+FFFD in place of every invalid sequence.
std::string utf8_lossy(std::string_view bytes);

void append_utf8(std::string& out, char32_t code);

// The number of characters (Unicode scalar values) of valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

// The last `count` characters of valid UTF-8 text (all of it when it is shorter).
std::string_view utf8_last_chars(std::string_view text, std::size_t count);
// The first `count` characters of valid UTF-8 text (all of it when it is shorter).
std::string_view utf8_first_chars(std::string_view text, std::size_t count);

}  // namespace wim_dax::text
