#pragma once

// Corrects misheard words towards the user's custom words by fuzzy matching.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wim_dax::text_rules {

std::string apply_custom_words(std::string_view text, const std::vector<std::string>& custom_words,
                               double threshold);

// The leading and the trailing run of non-alphanumeric characters; a word without
// alphanumeric characters is all prefix.
std::pair<std::string_view, std::string_view> split_word_affixes(std::string_view word);

}  // namespace wim_dax::text_rules
