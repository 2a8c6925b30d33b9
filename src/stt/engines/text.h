#pragma once

// UTF-8 and white-space helpers shared by the token decoders.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/utf8.h"

namespace wim_dax::stt::engines {

// The word-boundary mark of sentencepiece vocabularies, U+2581.
inline constexpr std::string_view kWordBoundary = "\xE2\x96\x81";

using ::wim_dax::text::decode_utf8_at;
using ::wim_dax::text::is_valid_utf8;
using ::wim_dax::text::utf8_lossy;
using ::wim_dax::text::Utf8Char;

// Characters with the Unicode White_Space property.
bool is_unicode_whitespace(char32_t code);

// `text` (valid UTF-8) without Unicode white space at both ends, or at its end only.
std::string_view trim_whitespace(std::string_view text);
std::string_view trim_whitespace_end(std::string_view text);

// Every U+2581 replaced by one space.
std::string replace_word_boundary(std::string_view piece);

// Every space directly before an apostrophe removed (" '" becomes "'").
std::string join_apostrophes(std::string_view text);

}  // namespace wim_dax::stt::engines
