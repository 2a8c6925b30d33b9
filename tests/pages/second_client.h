#pragma once

// What the pages' tests need beside the page: the settings they start with, and a second client
// of the test bridge that changes them as another window would.

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace wim_dax::test {

// Light, German and 120 % text.
void foundations_settings(nlohmann::json& settings);

struct BridgeAddress {
    std::uint16_t port = 0;
    std::string origin;
    std::string token;
};

// The address in the file the program wrote for the test bridge.
std::expected<BridgeAddress, std::string> bridge_address(const nlohmann::json& file);

// One call as the window `label`; the result message ({"status", "data"|"error"}).
std::expected<nlohmann::json, std::string> call_as(const BridgeAddress& bridge,
                                                   const std::string& label,
                                                   const std::string& command,
                                                   const nlohmann::json& args);

}  // namespace wim_dax::test
