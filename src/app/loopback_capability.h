#pragma once

// The capabilities that let pages served by the asset server call commands: one copy of each
// built-in capability document, named after it with "-loopback" and limited to the server's
// origin.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/shell/command_authority.h"

namespace wim_dax::app {

// The loopback copy of one capability document, as JSON text.
std::expected<std::string, std::string> loopback_capability_text(std::string_view document,
                                                                 std::string_view origin);

// Grants the loopback copies of `documents`, in order, for `origin` ("http://127.0.0.1:{port}").
std::expected<void, std::string> grant_loopback_capability(
    shell::CommandAuthority& authority, std::span<const std::string_view> documents,
    std::string_view origin);

}  // namespace wim_dax::app
