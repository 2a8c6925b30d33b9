#pragma once

// The socket at the far end of a connection the client made, as the kernel lists it: the one a
// listening program accepted, which tells whose that program is.

#include <expected>
#include <string>

#include "platform/http/http_client.h"
#include "platform/posix/socket_owner.h"

namespace wim_dax::http {

// An error when the addresses are not internet ones, or the kernel does not name the socket.
std::expected<posix::TcpSocket, std::string> listener_socket(const ConnectionEnds& ends);

}  // namespace wim_dax::http
