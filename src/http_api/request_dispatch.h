#pragma once

// Our dispatch layer over the HTTP server: the route table matched exactly, the loopback Host
// rule, the limit of requests at once and the body-size limit, with none of the library's own
// texts or range answers reaching a client.

#include <httplib.h>

#include <cstddef>

#include "http_api/request_slots.h"
#include "http_api/route_state.h"

namespace wim_dax::http_api {

inline constexpr std::size_t kRequestBodyLimit = 134'217'728;

// The server keeps references to `state` and `slots`: both outlive it.
void install_dispatch(httplib::Server& server, RouteState& state, RequestSlots& slots);

}  // namespace wim_dax::http_api
