#pragma once

// How alike two spoken words are: edit distance and a phonetic code.

#include <cstddef>
#include <string>
#include <string_view>

namespace wim_dax::text_rules {

// Insertions, deletions and substitutions of Unicode scalar values, each costing 1.
std::size_t levenshtein_distance(std::string_view a, std::string_view b);

// American Soundex of the ASCII letters of `word` ("R163" for Robert); empty when it has none.
std::string soundex(std::string_view word);

}  // namespace wim_dax::text_rules
