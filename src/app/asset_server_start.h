#pragma once

// Start-up of the loopback asset server: the bind on the first free candidate port, the
// loopback capability for its origin and the thread "asset-server".

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/shell/app.h"

namespace wim_dax::app {

// Names four other candidate ports ("p1,p2,p3,p4"), so that tests run side by side.
inline constexpr const char* kAssetPortsVariable = "WIM_DAX_ASSET_SERVER_PORTS";

// The secret that the asset server sends with its answers and the windows check; one per launch.
struct AssetPageToken {
    std::string value;
};

// The origin of the running asset server, "http://127.0.0.1:{port}".
struct AssetServerOrigin {
    std::string value;
};

std::vector<std::uint16_t> asset_server_ports();

// A new page token: 32 random bytes as hexadecimal.
AssetPageToken new_asset_page_token();

// Steps 5 to 7 of the setup: binds, grants and starts serving; the origin
// "http://127.0.0.1:{port}", also registered as AssetServerOrigin. A failure ends start-up, which
// logs it. The server stops when the application's state is released.
std::expected<std::string, std::string> start_asset_server(const shell::AppHandle& app);

}  // namespace wim_dax::app
