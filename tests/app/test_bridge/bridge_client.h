#pragma once

// A WebSocket client of the test bridge, as a browser page would be one: it sends an Origin of
// its choosing and reads with a time limit. It speaks to other local WebSocket servers too.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace wim_dax::test {

struct BridgeReceived {
    std::optional<nlohmann::json> message;
    std::optional<int> close_code;  // the server closed with this code
    bool timed_out = false;
    std::string text;  // the message as it came, keys in their order on the wire
};

inline constexpr const char* kBridgePath = "/__wim_dax_bridge";

// The HTTP status of the answer to a WebSocket handshake on `path` with `origin` (101 when the
// server took it; 0 when no answer came). An empty `origin` sends none.
int upgrade_status(std::uint16_t port, const std::string& origin,
                   const std::string& path = kBridgePath);

class BridgeClient {
public:
    // The handshake to ws://127.0.0.1:`port``path` with `origin` (none when empty).
    BridgeClient(std::uint16_t port, const std::string& origin,
                 const std::string& path = kBridgePath);

    bool open() const { return open_; }
    void send(const nlohmann::json& message);
    // The next message within `limit`; on a timeout the read goes on in the next call.
    BridgeReceived receive(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{io_};
    boost::beast::flat_buffer buffer_;
    bool open_ = false;
    bool reading_ = false;  // a read is pending, perhaps from an earlier call
    bool read_done_ = false;
    boost::beast::error_code read_error_;
};

}  // namespace wim_dax::test
