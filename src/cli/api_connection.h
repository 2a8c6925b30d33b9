#pragma once

// Where the command-line client finds the running application's local API, and the token it
// presents there.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secrets/secret_store.h"

namespace wim_dax::cli {

inline constexpr std::uint16_t kDefaultApiPort = 8978;

// WIM_DAX_API_PORT when it is a decimal number up to 65535 (a leading '+' allowed), else
// `configured`.
std::uint16_t api_port_from(std::optional<std::string_view> value,
                            std::uint16_t configured = kDefaultApiPort);

// The `http_api_port` of the settings file at `settings_file`; 8978 when the file is missing or
// unreadable.
std::uint16_t configured_api_port(const std::filesystem::path& settings_file);

// None when the program listening on the port runs as this user (or nothing listens there);
// otherwise why the token must not be sent to it.
std::optional<std::string> foreign_listener(std::uint16_t port);

// WIM_DAX_API_TOKEN trimmed when not blank; else the stored loopback token, trimmed, when not
// blank. A failing store read is reported on standard error and leaves no token.
std::optional<std::string> api_token_from(std::optional<std::string_view> value,
                                          secrets::SecretStore& store);

std::string api_base_url(std::uint16_t port);

}  // namespace wim_dax::cli
