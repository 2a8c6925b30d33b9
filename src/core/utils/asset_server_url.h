#pragma once

// Addresses of the pages that the loopback asset server serves to the application's windows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::core {

// The first of the asset server's candidate ports, used while no port is recorded.
inline constexpr std::uint16_t kFirstAssetServerPort = 47635;

// Records the port the asset server bound; only the first call of the process counts.
void record_asset_server_port(std::uint16_t port);
std::optional<std::uint16_t> recorded_asset_server_port();

// "http://127.0.0.1:<port>" followed by "/" and `path` without its leading slashes.
std::string asset_server_url(std::string_view path);

}  // namespace wim_dax::core
