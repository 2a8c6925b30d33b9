#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::stt::engines::sense_voice {

// Standard base64 (RFC 4648, '+' and '/'), with the padding required and canonical; nullopt
// when `text` is not such a string.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace wim_dax::stt::engines::sense_voice
