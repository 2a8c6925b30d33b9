#pragma once

// Where the command-line client finds the running application's local API, and the token it
// presents there.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/http_client.h"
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

// Lets a request out only on a connection whose far end is a socket of this user's, as the
// kernel tells; when it cannot tell, the request does not go either.
class OwnListenerCheck final : public http::ConnectionCheck {
public:
    std::optional<std::string> refusal(const http::ConnectionEnds& ends) const override;
};

// WIM_DAX_API_TOKEN trimmed when not blank; else the stored loopback token, trimmed, when not
// blank. A failing store read is reported on standard error and leaves no token.
std::optional<std::string> api_token_from(std::optional<std::string_view> value,
                                          secrets::SecretStore& store);

std::string api_base_url(std::uint16_t port);

}  // namespace wim_dax::cli
