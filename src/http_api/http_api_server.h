#pragma once

// The local HTTP interface on 127.0.0.1: the slot that holds the running server, and its
// start and stop. Starting on the port it already serves changes nothing, unless its listener
// has failed since.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "http_api/route_state.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::http_api {

class HttpApiServerSlot {
public:
    HttpApiServerSlot(platform::EventSink& events, RouteState state);
    ~HttpApiServerSlot();
    HttpApiServerSlot(const HttpApiServerSlot&) = delete;
    HttpApiServerSlot& operator=(const HttpApiServerSlot&) = delete;

    std::optional<std::uint16_t> running_port() const;

    struct Running;

private:
    friend void start_server(HttpApiServerSlot&, std::uint16_t);
    friend void stop_server(HttpApiServerSlot&);

    platform::EventSink& events_;
    RouteState state_;
    mutable std::mutex mutex_;
    std::unique_ptr<Running> running_;
};

// Binds 127.0.0.1:`port` and serves there, in place of a server on another port. Reports only
// through the log ("http_api: listening on {}", "http_api: failed to bind {}: {}") and the
// `http-api-status` event.
void start_server(HttpApiServerSlot& slot, std::uint16_t port);

// Closes the listener at once and stops the server, if any, logging
// "http_api: stopped (was on port {})".
void stop_server(HttpApiServerSlot& slot);

}  // namespace wim_dax::http_api
