#pragma once

// The word error rate of a transcript against a reference: words compared in lower case without
// punctuation, substitutions, insertions and deletions over the reference's word count.

#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::test {

// "And so, my fellow Americans" -> {"and", "so", "my", "fellow", "americans"}; an apostrophe
// inside a word stays ("don't").
std::vector<std::string> normalized_words(std::string_view text);

double word_error_rate(std::string_view reference, std::string_view hypothesis);

}  // namespace wim_dax::test
