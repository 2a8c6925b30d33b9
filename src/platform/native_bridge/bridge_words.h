#pragma once

// Shortening an answer to its first words.

#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::platform::native_bridge {

// The first `count` words joined by single spaces.
std::string first_words(const std::vector<std::string_view>& words, std::size_t count);

}  // namespace wim_dax::platform::native_bridge
