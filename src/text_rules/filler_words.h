#pragma once

// Removes hesitation sounds, collapses stutters of very short words and normalises spaces.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_rules/regex.h"

namespace wim_dax::text_rules {

// The built-in fillers of a language, chosen by the part of its code before the first "_"
// or "-"; none for "auto".
std::span<const std::string_view> builtin_filler_words(std::string_view language);

// "(?i)\b<word>\b[,.]?" for each word, in order; words whose pattern does not build are left
// out.
std::vector<Regex> custom_filler_patterns(const std::vector<std::string>& words);

// With `custom_filler_words` present only those are removed (none for an empty list);
// otherwise the built-in list of the language.
std::string remove_filler_words(std::string_view text, std::string_view language,
                                const std::optional<std::vector<std::string>>& custom_filler_words);

}  // namespace wim_dax::text_rules
