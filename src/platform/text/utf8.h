#pragma once

// Decoding UTF-8 text that comes from outside: validity, lossy repair, stepping through the
// characters and counting them. Bytes that are not valid UTF-8 read as U+FFFD, one for each
// longest invalid prefix of a sequence (the Unicode recommendation, as ICU and browsers read).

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

// The character starting at `at` (inside `text`); `at` moves past it.
char32_t next_char(std::string_view text, std::size_t& at);
// Start of the character that ends at `end` (which is greater than 0).
std::size_t previous_char_start(std::string_view text, std::size_t end);
// The last character of a non-empty text.
char32_t last_char(std::string_view text);

bool is_valid_utf8(std::string_view text);

// The bytes as UTF-8 text, with U+FFFD in place of every invalid sequence.
std::string utf8_lossy(std::string_view bytes);

void append_utf8(std::string& out, char32_t code);

// The number of characters, each invalid sequence counting as one.
std::size_t char_count(std::string_view text);

// The last `count` characters (all of the text when it is shorter).
std::string_view utf8_last_chars(std::string_view text, std::size_t count);
// The first `count` characters (all of the text when it is shorter).
std::string_view utf8_first_chars(std::string_view text, std::size_t count);

}  // namespace wim_dax::text
