#pragma once

// The command bridge over a WebSocket on the asset server's port, for end-to-end tests in a
// browser: offered only when the application is started for testing. It takes the upgrades of
// its path from the serve loop, one thread per client that it owns, and passes every event on to
// the windows and to the clients the event would reach as windows.

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "app/test_bridge/bridge_session.h"
#include "platform/bridge/event_sink.h"
#include "platform/threads/task_group.h"
#include "ui/asset_server.h"

namespace wim_dax::app {

inline constexpr std::string_view kTestBridgePath = "/__wim_dax_bridge";

class TestBridge final : public platform::EventSink, public ui::ConnectionUpgrade {
public:
    // `windows` (none without a desktop) get every event first.
    explicit TestBridge(std::shared_ptr<platform::EventSink> windows);
    ~TestBridge() override;
    TestBridge(const TestBridge&) = delete;
    TestBridge& operator=(const TestBridge&) = delete;

    // Admits clients from now on; until then a connection is closed at once.
    void open(BridgeSessionConfig config);

    std::expected<void, std::string> emit(std::string_view event,
                                          const nlohmann::ordered_json& payload) override;
    std::expected<void, std::string> emit_to(std::string_view window, std::string_view event,
                                             const nlohmann::ordered_json& payload) override;

    std::string_view path() const override { return kTestBridgePath; }
    void take(posix::UniqueFd connection, std::string head) override;

private:
    void deliver(std::optional<std::string_view> window, std::string_view event,
                 const nlohmann::ordered_json& payload);

    std::shared_ptr<platform::EventSink> windows_;
    std::mutex mutex_;
    std::optional<BridgeSessionConfig> config_;
    std::vector<std::weak_ptr<BridgeSession>> sessions_;
    // The clients' threads: closed by the destructor, joined before the rest goes.
    threads::TaskGroup session_threads_;
};

}  // namespace wim_dax::app
