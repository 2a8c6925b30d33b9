#pragma once

// Words as the bridges count them: non-empty runs between Unicode white-space characters (line
// breaks, U+0085, U+2028 and U+2029 included).

#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::platform::native_bridge {

std::vector<std::string_view> split_words(std::string_view text);

// The first `count` words joined by single spaces.
std::string first_words(const std::vector<std::string_view>& words, std::size_t count);

// The text without white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace wim_dax::platform::native_bridge
