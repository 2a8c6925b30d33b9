/*
 * Reads the bridge's address out of its JSON file and makes single calls over a fresh connection,
 * where hello, ready, invoke and result follow in that order and any failure on the way comes back
 * as a string.
 */
#include "pages/second_client.h"

#include "app/test_bridge/bridge_client.h"

namespace wim_dax::test {

void foundations_settings(nlohmann::json& settings) {
    settings["app_theme"] = "light";
    settings["app_language"] = "de";
    settings["app_font_scale"] = 1.2;
}

std::expected<BridgeAddress, std::string> bridge_address(const nlohmann::json& file) {
    if (!file.is_object() || !file.contains("origin") || !file.contains("token")) {
        return std::unexpected("the bridge file holds no address: " + file.dump());
    }
    const std::string origin = file["origin"];
    // The scheme has a colon too, so the search runs from the end: an origin ending in ":4567"
    // gives port 4567. The origin must name its port.
    const auto colon = origin.rfind(':');
    return BridgeAddress{static_cast<std::uint16_t>(std::stoi(origin.substr(colon + 1))), origin,
                         file["token"]};
}

std::expected<nlohmann::json, std::string> call_as(const BridgeAddress& bridge,
                                                   const std::string& label,
                                                   const std::string& command,
                                                   const nlohmann::json& args) {
    BridgeClient client(bridge.port, bridge.origin);
    if (!client.open()) {
        return std::unexpected("the test bridge took no connection");
    }
    client.send({{"type", "hello"}, {"token", bridge.token}, {"label", label}});
    if (const auto ready = client.receive();
        !ready.message || (*ready.message)["type"] != "ready") {
        return std::unexpected("the test bridge did not say ready");
    }
    // The id can be fixed, since this connection carries a single call.
    client.send({{"type", "invoke"}, {"id", 1}, {"cmd", command}, {"args", args}});
    for (;;) {
        // A command that asks the model collections may wait on their 4 s limits, one after
        // another, and a busy machine adds to that.
        const auto got = client.receive(std::chrono::seconds(30));
        if (!got.message) {
            return std::unexpected("no answer to " + command);
        }
        // Other message types are skipped, and each one restarts the 30 s wait. A result is
        // returned whatever its status, so callers must check that themselves.
        if ((*got.message)["type"] == "result") {
            return *got.message;
        }
    }
}

}  // namespace wim_dax::test
