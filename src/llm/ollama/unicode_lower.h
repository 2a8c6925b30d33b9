#pragma once

#include <string>
#include <string_view>

namespace wim_dax::llm::ollama {

// The text lower-cased by the Unicode rules.
std::string unicode_lower(std::string_view text);

}  // namespace wim_dax::llm::ollama
