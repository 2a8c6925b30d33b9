#pragma once

// Small text helpers over UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::settings {

// The text without the Unicode White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);

// Unicode White_Space.
bool is_white_space(char32_t c);

// None stays none; otherwise the text trimmed of white space, or none when nothing remains.
std::optional<std::string> non_empty_trimmed(std::optional<std::string> text);

bool is_valid_utf8(std::string_view text);

std::string to_lower_ascii(std::string_view text);

}  // namespace wim_dax::settings
