#pragma once

// Text as the key symbols that type it: one symbol per character, Unicode symbols for the
// characters beyond Latin-1.

#include <cstdint>
#include <string_view>
#include <vector>

namespace wim_dax::input_synthesis {

// The code points of UTF-8 text; a broken sequence stands for U+FFFD.
std::vector<char32_t> code_points(std::string_view text);

// The X key symbol that types `point`: Return for a line break, Tab for a tab.
std::uint32_t keysym_for(char32_t point);

}  // namespace wim_dax::input_synthesis
