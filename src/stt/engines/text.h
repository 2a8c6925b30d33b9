#pragma once

// UTF-8 and white-space helpers shared by the token decoders.

#include <cstddef>
#include <string>
#include <string_view>

namespace wim_dax::stt::engines {

// The word-boundary mark of sentencepiece vocabularies, U+2581.
inline constexpr std::string_view kWordBoundary = "\xE2\x96\x81";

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

// Characters with the Unicode White_Space property.
bool is_unicode_whitespace(char32_t code);

// `text` (valid UTF-8) without Unicode white space at both ends, or at its end only.
std::string_view trim_whitespace(std::string_view text);
std::string_view trim_whitespace_end(std::string_view text);

// Every U+2581 replaced by one space.
std::string replace_word_boundary(std::string_view piece);

// Every space directly before an apostrophe removed (" '" becomes "'").
std::string join_apostrophes(std::string_view text);

}  // namespace wim_dax::stt::engines
