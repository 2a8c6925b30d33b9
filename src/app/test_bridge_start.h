#pragma once

// Start-up of the test bridge, when the variable names the file for its address and token.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "platform/shell/app.h"
#include "ui/asset_server.h"

namespace wim_dax::app {

inline constexpr const char* kTestBridgeVariable = "WIM_DAX_TEST_BRIDGE";

// Whether this launch offers the test bridge.
bool test_bridge_requested();

// With the bridge, once the asset server has bound `port`: draws the token, admits clients
// through `bridge_for` and writes {"url", "origin", "token"} to the named file (removed when the
// application's state goes). Returns the upgrade for the serve loop; none without the bridge.
std::expected<std::shared_ptr<ui::ConnectionUpgrade>, std::string> start_test_bridge(
    const shell::AppHandle& app, std::uint16_t port);

}  // namespace wim_dax::app
