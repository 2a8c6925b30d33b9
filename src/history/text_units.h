#pragma once

// Character-level rules of the history texts: Unicode white space, letters and numbers,
// lower-case mappings and word counts, over UTF-8 (bytes that are not UTF-8 count as one
// character each and are neither white space nor alphanumeric).

#include <cstddef>
#include <string>
#include <string_view>

namespace wim_dax::history {

bool is_white_space(char32_t c);
// A letter (Alphabetic) or a number (Nd, Nl, No) of any script.
bool is_alphanumeric(char32_t c);

// Decodes the character at `at` and moves `at` past it.
char32_t next_char(std::string_view text, std::size_t& at);

std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);
std::size_t char_count(std::string_view text);

// Maximal runs of characters that are not white space.
std::size_t count_words(std::string_view text);

// True when the trimmed text holds at least one alphanumeric character.
bool has_meaningful_text(std::string_view text);

// The character's full lower-case mapping, which may be several characters.
std::string lower_case(char32_t c);

void append_utf8(std::string& out, char32_t c);

}  // namespace wim_dax::history
