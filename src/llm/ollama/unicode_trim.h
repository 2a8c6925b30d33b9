#pragma once

#include <string_view>

namespace wim_dax::llm::ollama {

// The text without Unicode white space at both ends (invalid UTF-8 is kept as it is).
std::string_view trim_unicode(std::string_view text);

}  // namespace wim_dax::llm::ollama
