/*
 * Swaps the two ends of a client connection, so that the kernel is asked for the peer's socket and
 * not for the client's own.
 */
#include "platform/http/listener_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace wim_dax::http {

std::expected<posix::TcpSocket, std::string> listener_socket(const ConnectionEnds& ends) {
    // The listener's side names the connection's far end as its own.
    posix::TcpEnds side;
    side.family = ends.remote_address.find(':') == std::string::npos ? AF_INET : AF_INET6;
    // Both addresses are read in the remote one's family, so a mixed IPv4 and IPv6 pair fails
    // here.
    if (::inet_pton(side.family, ends.remote_address.c_str(), side.local_host.data()) != 1 ||
        ::inet_pton(side.family, ends.local_address.c_str(), side.remote_host.data()) != 1) {
        return std::unexpected(std::string("its address is not an internet one"));
    }
    side.local_port = ends.remote_port;
    side.remote_port = ends.local_port;
    return posix::tcp_socket(side);
}

}  // namespace wim_dax::http
