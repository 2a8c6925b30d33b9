#pragma once

#include <string>

namespace wim_dax::text_rules {

// Jaro similarity with the Winkler bonus for up to four common leading characters, applied
// only above a Jaro similarity of 0.7.
double jaro_winkler(std::u32string_view a, std::u32string_view b);

}  // namespace wim_dax::text_rules
