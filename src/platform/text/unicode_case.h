#pragma once

// Case mapping: the full Unicode mappings of the root locale (one character may become several,
// the same in every language setting), or ASCII letters alone. Bytes that are not valid UTF-8
// are kept as they are.

#include <string>
#include <string_view>

namespace wim_dax::text {

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// The first character mapped to upper case, the rest unchanged.
std::string upper_first(std::string_view text);

std::string to_lower_ascii(std::string_view text);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

}  // namespace wim_dax::text
