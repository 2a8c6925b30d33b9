#pragma once

// The settings window's commands of the local HTTP interface: switching it on and off, its
// port, its status with the token masked, the whole token, and a fresh token. Settings are
// written first, then the server is started or stopped.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/secrets/loopback_token.h"
#include "http_api/http_api_server.h"
#include "http_api/http_api_status.h"
#include "settings/settings_service.h"

namespace wim_dax::http_api::api_commands {

struct HttpApiCommandContext {
    settings::SettingsService& settings;
    core::LoopbackToken& token;
    wim_dax::http_api::HttpApiServerSlot& server;
};

using wim_dax::http_api::HttpApiStatus;

// A bind failure reaches the window through `http-api-status`, not through these results.
std::expected<void, std::string> set_http_api_enabled(const HttpApiCommandContext& context,
                                                      bool enabled);
std::expected<void, std::string> set_http_api_port(const HttpApiCommandContext& context,
                                                   std::uint16_t port);
std::expected<HttpApiStatus, std::string> get_http_api_status(const HttpApiCommandContext& context);
std::expected<std::string, std::string> reveal_http_api_token(const HttpApiCommandContext& context);
std::expected<HttpApiStatus, std::string> rotate_http_api_token(
    const HttpApiCommandContext& context);

}  // namespace wim_dax::http_api::api_commands
