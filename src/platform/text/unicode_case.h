#pragma once

// Case mapping by the Unicode rules (one character may become several).

#include <string>
#include <string_view>

namespace wim_dax::text {

std::string unicode_lower(std::string_view text);
std::string unicode_upper(std::string_view text);

}  // namespace wim_dax::text
