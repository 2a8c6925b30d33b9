/*
 * Starts the test bridge when the environment variable holds a path. The file with address, origin
 * and fresh token is written first, and the bridge admits clients only once that has succeeded.
 */
#include "app/test_bridge_start.h"

#include <cstdlib>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/app_commands.h"
#include "app/test_bridge/test_bridge.h"
#include "app/test_bridge/test_bridge_file.h"
#include "platform/log/log.h"
#include "platform/random/random.h"

namespace wim_dax::app {
namespace {

// An empty variable counts as an unset one.
const char* bridge_file_path() {
    const char* value = std::getenv(kTestBridgeVariable);
    return value && *value ? value : nullptr;
}

}  // namespace

bool test_bridge_requested() {
    return bridge_file_path() != nullptr;
}

std::expected<std::shared_ptr<ui::ConnectionUpgrade>, std::string> start_test_bridge(
    const shell::AppHandle& app, std::uint16_t port) {
    const auto bridge = app->try_state<TestBridge>();
    const char* path = bridge_file_path();
    // A null upgrade is a success without a bridge; the error side is kept for a failed write.
    if (!bridge || !path) {
        return nullptr;
    }
    const auto origin = fmt::format("http://127.0.0.1:{}", port);
    const auto url = fmt::format("ws://127.0.0.1:{}{}", port, kTestBridgePath);
    BridgeSessionConfig config{random::random_hex(32), origin, bridge_for(app)};
    const nlohmann::ordered_json contents{
        {"url", url}, {"origin", origin}, {"token", config.token}};
    // Runs before open(), which takes the config and its token by move.
    auto file = TestBridgeFile::write(path, contents.dump());
    if (!file) {
        return std::unexpected(file.error());
    }
    // From here the application's state owns the file, whose destructor removes it.
    app->manage(std::shared_ptr<TestBridgeFile>(std::move(*file)));
    bridge->open(std::move(config));
    log::info("test_bridge", "Test bridge listening on {}", url);
    return bridge;
}

}  // namespace wim_dax::app
