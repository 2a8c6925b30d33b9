#pragma once

// Text as the keys that type it: its code points and the key symbol of each (X11 and XKB key
// symbols are the same numbers).

#include <cstdint>
#include <string_view>
#include <vector>

namespace wim_dax::input_synthesis {

// The code points of UTF-8 text; a broken sequence stands for U+FFFD.
std::vector<char32_t> code_points(std::string_view text);

// A line break is Return, a tab Tab; Latin-1 has key symbols of its own, the rest are Unicode
// key symbols.
std::uint32_t keysym_for(char32_t point);

}  // namespace wim_dax::input_synthesis
