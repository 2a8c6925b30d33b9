#pragma once

// The sentencepiece word marks and spacing that the token decoders share.

#include <string>
#include <string_view>

namespace wim_dax::stt::engines {

// The word-boundary mark of sentencepiece vocabularies, U+2581.
inline constexpr std::string_view kWordBoundary = "\xE2\x96\x81";

// Every U+2581 replaced by one space.
std::string replace_word_boundary(std::string_view piece);

// Every space directly before an apostrophe removed (" '" becomes "'").
std::string join_apostrophes(std::string_view text);

}  // namespace wim_dax::stt::engines
