#pragma once

// A plain TCP client socket on 127.0.0.1, for tests that speak to a server byte by byte or
// hold connections open without a word.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdint>

#include "platform/posix/unique_fd.h"

namespace wim_dax::test {

// A client socket connected to 127.0.0.1:`port` whose reads wait at most ten seconds, or an
// invalid one.
inline posix::UniqueFd connect_to(std::uint16_t port) {
    posix::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address),
                             sizeof(address)) != 0) {
        return {};
    }
    const timeval limit{10, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    return socket;
}

}  // namespace wim_dax::test
