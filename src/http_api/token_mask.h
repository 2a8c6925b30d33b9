#pragma once

// What a status shows of the local interface's token.

#include <string>
#include <string_view>

namespace wim_dax::http_api {

// After trimming white space, a token of at least 32 characters (Unicode scalar values) shows
// its first six, "…" and its last six; a shorter one shows "••••", so a status never gives away
// most of a short token.
std::string mask_token(std::string_view token);

}  // namespace wim_dax::http_api
