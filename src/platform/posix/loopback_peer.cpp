#include "platform/posix/loopback_peer.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/posix/socket_owner.h"

namespace wim_dax::posix {
namespace {

void take_end(const sockaddr_storage& address, std::array<std::uint8_t, 16>& host,
              std::uint16_t& port) {
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        std::memcpy(host.data(), &v4.sin_addr, 4);
        port = ntohs(v4.sin_port);
        return;
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    std::memcpy(host.data(), &v6.sin6_addr, 16);
    port = ntohs(v6.sin6_port);
}

// The ends of the socket at the far side of a connected TCP socket, as that socket names them.
std::optional<TcpEnds> peer_socket_ends(int connection) {
    sockaddr_storage ours{};
    sockaddr_storage theirs{};
    socklen_t ours_length = sizeof(ours);
    socklen_t theirs_length = sizeof(theirs);
    if (::getsockname(connection, reinterpret_cast<sockaddr*>(&ours), &ours_length) != 0 ||
        ::getpeername(connection, reinterpret_cast<sockaddr*>(&theirs), &theirs_length) != 0 ||
        ours.ss_family != theirs.ss_family ||
        (ours.ss_family != AF_INET && ours.ss_family != AF_INET6)) {
        return std::nullopt;
    }
    // The peer's socket has the connection's far end as its own address.
    TcpEnds ends{.family = ours.ss_family};
    take_end(theirs, ends.local_host, ends.local_port);
    take_end(ours, ends.remote_host, ends.remote_port);
    return ends;
}

}  // namespace

std::optional<uid_t> loopback_peer_owner(int connection) {
    const auto ends = peer_socket_ends(connection);
    if (!ends) {
        return std::nullopt;
    }
    const auto owner = tcp_socket_owner(*ends);
    return owner ? std::optional(*owner) : std::nullopt;
}

}  // namespace wim_dax::posix
