#pragma once

// Base64 in the standard alphabet with its padding. Reading is strict: the URL-safe symbols, a
// missing or misplaced "=" and stray bits in the last symbol are all refused.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::text {

// The bytes, or what is wrong: the symbol and its offset, the length or the padding.
std::expected<std::vector<std::byte>, std::string> decode_base64_strict(std::string_view text);
// The same into `bytes`, whose memory is reused: a long text is decoded a piece at a time.
std::expected<void, std::string> decode_base64_strict_into(std::string_view text,
                                                           std::vector<std::byte>& bytes);

// Padded to a multiple of four symbols.
std::string base64_encode(std::string_view bytes);

}  // namespace wim_dax::text
