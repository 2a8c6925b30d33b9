#pragma once

// How alike two spoken words are: edit distance and a phonetic code.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::text_rules {

// Insertions, deletions and substitutions of Unicode scalar values, each costing 1.
std::size_t levenshtein_distance(std::string_view a, std::string_view b);

// The same over decoded texts, giving up once the distance must exceed `limit`: then any
// value above `limit` is returned. `row` is scratch space the caller may reuse.
std::size_t bounded_levenshtein_distance(std::u32string_view a, std::u32string_view b,
                                         std::size_t limit, std::vector<std::size_t>& row);

// Insertions, deletions, substitutions and transpositions of adjacent characters, unrestricted
// (a transposed pair may be edited again), over decoded texts.
std::size_t damerau_levenshtein_distance(std::u32string_view a, std::u32string_view b);

std::u32string decode_chars(std::string_view text);

// American Soundex of the ASCII letters of `word` ("R163" for Robert); empty when it has none.
std::string soundex(std::string_view word);

}  // namespace wim_dax::text_rules
