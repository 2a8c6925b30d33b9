#pragma once

#include <string>
#include <string_view>

namespace wim_dax::stt::engines::parakeet {

// Applies "\A\s|\s\B|(\s)\b" (Unicode white space and word boundaries): white space at the very
// start, or before a non-word character or the end, is removed; white space before a word
// character becomes one space.
std::string clean_decoded_text(std::string_view text);

}  // namespace wim_dax::stt::engines::parakeet
