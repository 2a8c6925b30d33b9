#pragma once

// Base64 in the standard alphabet with its padding, read strictly: the URL-safe symbols, a
// missing or misplaced "=" and stray bits in the last symbol are all refused.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::http_api::mcp {

// The bytes, or what is wrong: the symbol and its offset, the length or the padding.
std::expected<std::vector<std::byte>, std::string> decode_base64_strict(std::string_view text);

}  // namespace wim_dax::http_api::mcp
