#pragma once

#include <string_view>

namespace wim_dax::text {

// The text without the ASCII white space (space, tab, line breaks, form feed, vertical tab)
// at both ends, or at its end only.
std::string_view trim_ascii(std::string_view text);
std::string_view trim_ascii_end(std::string_view text);

}  // namespace wim_dax::text
