#pragma once

// "tokenizer.bin": one byte string per token id, each a length (one byte below 128, or two
// bytes: (first - 128) + 128 * second) followed by that many bytes.

#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::stt::engines::moonshine_streaming {

// Every complete entry; an entry cut short by the end of the data ends the table.
std::vector<std::string> parse_token_table(std::string_view bytes);

}  // namespace wim_dax::stt::engines::moonshine_streaming
