#pragma once

// One client of the test bridge: a WebSocket on a connection of the asset server, whose Origin
// must be the asset server's own, whose first message within five seconds must be the hello
// with the launch's token and a window label, and whose calls then run as calls of that window.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/posix/unique_fd.h"
#include "platform/shell/bridge_request.h"

namespace wim_dax::app {

struct BridgeSessionConfig {
    std::string token;
    std::string origin;           // "http://127.0.0.1:{port}", the only Origin admitted
    shell::BridgeHandler bridge;  // runs the calls, as it does for the views
};

class BridgeSession {
public:
    virtual ~BridgeSession() = default;

    // On the session's own thread: the handshake, the hello and the calls, until the client
    // goes. `head` holds every byte the asset server read from the connection.
    virtual void run(posix::UniqueFd connection, std::string head) = 0;

    // Any thread: sends the event once the client said hello, when `window` is none (an event
    // for every window) or the client's label.
    virtual void send_event(std::optional<std::string_view> window, std::string_view event,
                            const nlohmann::ordered_json& payload) = 0;

    // Any thread: closes the connection as the application goes.
    virtual void close() = 0;
};

std::shared_ptr<BridgeSession> new_bridge_session(BridgeSessionConfig config);

}  // namespace wim_dax::app
