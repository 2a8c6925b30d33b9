/*
 * Passes events to the windows' sink and to the connected test clients, and runs each client's
 * session on its own thread. `open` has to come before `take`, which otherwise drops the
 * connection. Sessions are listed by weak pointer; the thread's task owns its session, so an ended
 * one expires and `deliver` removes it.
 */
#include "app/test_bridge/test_bridge.h"

#include <algorithm>

#include "platform/log/log.h"

namespace wim_dax::app {

TestBridge::TestBridge(std::shared_ptr<platform::EventSink> windows)
    : windows_(std::move(windows)) {}

TestBridge::~TestBridge() {
    for (const auto& weak : sessions_) {
        if (const auto session = weak.lock()) {
            // This only posts the close, so a session may still be running when the loop ends.
            session->close();
        }
    }
}

void TestBridge::open(BridgeSessionConfig config) {
    std::lock_guard lock(mutex_);
    config_ = std::move(config);
}

std::expected<void, std::string> TestBridge::emit(std::string_view event,
                                                  const nlohmann::ordered_json& payload) {
    // With no sink this part counts as a success. The result speaks for the windows only; delivery
    // to test clients does not affect it.
    auto delivered = windows_ ? windows_->emit(event, payload) : std::expected<void, std::string>{};
    deliver(std::nullopt, event, payload);
    return delivered;
}

std::expected<void, std::string> TestBridge::emit_to(std::string_view window,
                                                     std::string_view event,
                                                     const nlohmann::ordered_json& payload) {
    auto delivered =
        windows_ ? windows_->emit_to(window, event, payload) : std::expected<void, std::string>{};
    deliver(window, event, payload);
    return delivered;
}

void TestBridge::deliver(std::optional<std::string_view> window, std::string_view event,
                         const nlohmann::ordered_json& payload) {
    // Strong pointers are collected under the lock and used after it, so no session ends midway
    // and send_event runs without the mutex held.
    std::vector<std::shared_ptr<BridgeSession>> sessions;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : sessions_) {
            if (auto session = weak.lock()) {
                sessions.push_back(std::move(session));
            }
        }
    }
    for (const auto& session : sessions) {
        session->send_event(window, event, payload);
    }
}

void TestBridge::take(posix::UniqueFd connection, std::string head) {
    std::shared_ptr<BridgeSession> session;
    {
        std::lock_guard lock(mutex_);
        if (!config_) {
            return;
        }
        session = new_bridge_session(*config_);
        sessions_.push_back(session);
    }
    auto started = session_threads_.spawn(
        {.name = "test-bridge"},
        [session, socket = std::make_shared<posix::UniqueFd>(std::move(connection)),
         head = std::move(head)]() mutable { session->run(std::move(*socket), std::move(head)); });
    // On failure the session loses its last owner, and the next `deliver` erases its expired
    // entry.
    if (!started) {
        log::error("test_bridge", "Test bridge could not start a client thread: {}",
                   started.error());
    }
}

}  // namespace wim_dax::app
