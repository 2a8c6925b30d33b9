#pragma once

// Our dispatch layer over the HTTP server: the route table matched exactly, the loopback Host
// rule, the Origin and token checks, the limit of requests at once and each row's body limit,
// all decided from the request line and headers before a byte of the body is read, with none
// of the library's own texts or range answers reaching a client.

#include <httplib.h>

#include <string_view>

#include "http_api/request_slots.h"
#include "http_api/route_state.h"

namespace wim_dax::http_api {

// The server keeps references to `state` and `slots`: both outlive it.
void install_dispatch(httplib::Server& server, RouteState& state, RequestSlots& slots);

// Whether the dispatch would go on to read the body of the request whose raw header, judged
// well-formed by the header gate, is `header`: none refused from its header has it read. Call
// only for a header that shows the cached token, so that no check waits for the secret store.
bool dispatch_reads_body(std::string_view header, RouteState& state);

// Whether the connection of the request this thread answered last may carry another: only
// when that request was read to its end. Asking forgets the answer.
bool take_connection_reuse();

}  // namespace wim_dax::http_api
