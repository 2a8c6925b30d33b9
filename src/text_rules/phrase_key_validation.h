#pragma once

// The checks a phrase key passes before it is saved.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_records.h"

namespace wim_dax::text_rules {

inline constexpr std::size_t kMaxTriggerChars = 60;
inline constexpr std::size_t kMaxExpansionChars = 4000;

// The variable names the expansion engine does not fill, trimmed, each once, in order.
std::vector<std::string> find_unsupported_snippet_variables(std::string_view expansion);

// The value trimmed, or "<field> is required." when it is blank.
std::expected<std::string, std::string> require_text_field(std::string_view value,
                                                           std::string_view field);

// The value as it stands when it holds something besides white space; none otherwise.
std::optional<std::string> non_blank_string(std::optional<std::string> value);

std::expected<settings::Snippet, std::string> validate_phrase_key(
    const std::optional<std::string>& id, std::string_view trigger, std::string_view expansion,
    std::optional<bool> enabled);

// "snippet_" followed by 32 random lower-case hexadecimal digits.
std::string generate_snippet_id();

}  // namespace wim_dax::text_rules
