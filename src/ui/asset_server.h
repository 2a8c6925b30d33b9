#pragma once

// The loopback asset server: a small HTTP/1.1 server on an already bound listener on
// 127.0.0.1 that answers the requests of the windows from the embedded pages, each connection on
// a thread of its own.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "ui/asset_resolver.h"

namespace wim_dax::ui {

inline constexpr std::array<std::uint16_t, 4> ASSET_SERVER_PORTS{47635, 47641, 47653, 47667};

// The response header that marks an answer as ours. The windows grant command rights only to
// a page whose answer carried this launch's token, so a process that takes the port while the
// server rebinds cannot obtain any right.
inline constexpr std::string_view kPageTokenHeader = "X-Wim-Dax-Page-Token";

struct BoundListener {
    posix::UniqueFd socket;
    std::uint16_t port = 0;
};

// A listening TCP socket on 127.0.0.1:`port` (0: any free port); the system's reason on failure.
std::expected<BoundListener, std::string> bind_loopback_listener(std::uint16_t port);

// The first of `ports` that binds. Each failure is logged as a warning; when all fail, the
// error is "all candidate asset server ports are in use: [p1, p2, ...]".
std::expected<BoundListener, std::string> bind_asset_server(std::span<const std::uint16_t> ports);

using AssetHeaders = std::vector<std::pair<std::string, std::string>>;

// Adds one header, unless its name or value holds a byte above 127 (then a warning is logged).
void add_asset_header(AssetHeaders& headers, std::string_view name, std::string_view value);

// Takes over the connections whose request asks to upgrade the protocol on one path.
class ConnectionUpgrade {
public:
    virtual ~ConnectionUpgrade() = default;
    // The request path it serves, "/" + name.
    virtual std::string_view path() const = 0;
    // Called on the serve loop with the connection and every byte read from it so far (the
    // whole request head); hands them to a thread of its own and returns at once.
    virtual void take(posix::UniqueFd connection, std::string head) = 0;
};

struct AssetServerOptions {
    AssetResolver resolver;
    std::shared_ptr<ConnectionUpgrade> upgrade;  // none: every request is answered as an asset
    std::string page_token;                      // sent in kPageTokenHeader with every answer
    const std::atomic<bool>* stop = nullptr;     // ends the loop when set; none: runs for good
    // Takes the next connection of the listener as accept(2) does; none: the system's own.
    // Tests put one here that fails.
    int (*accept)(int listener) = nullptr;
    // A whole request head must arrive within this, however slowly its bytes trickle in.
    std::chrono::milliseconds request_deadline{2000};
};

// Serves on `listener` (bound to 127.0.0.1:`port`), answering 403 to a request whose Host is
// not a loopback name; a loopback request with "Upgrade: websocket" on the upgrade's path goes
// to the upgrade. A failed accept (no descriptor left, say) keeps the listener; only when
// the listener itself breaks is it dropped and the same port bound again, once a second until
// it succeeds. Returns only when the server cannot start on a listener, or when `stop` is set.
void serve_asset_request(posix::UniqueFd listener, std::uint16_t port, AssetServerOptions options);

}  // namespace wim_dax::ui
