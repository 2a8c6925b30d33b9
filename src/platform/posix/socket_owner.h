#pragma once

// Who owns a TCP socket of this machine, asked of the kernel's socket list over netlink. Every
// answer that is not a complete, well-formed reply of the kernel is an error, so a caller that
// hands out a secret on the strength of an owner can refuse when it is not told.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace wim_dax::posix {

struct ListeningSocket {
    ino_t inode = 0;
    uid_t owner = 0;
};

// The TCP sockets, IPv4 and IPv6, listening on `port`.
std::expected<std::vector<ListeningSocket>, std::string> tcp_listeners(std::uint16_t port);

// One TCP socket named by its two ends, as the kernel names it: `local` is its own address.
struct TcpEnds {
    int family = 0;  // AF_INET or AF_INET6
    std::array<std::uint8_t, 16> local_host{};
    std::uint16_t local_port = 0;  // host byte order
    std::array<std::uint8_t, 16> remote_host{};
    std::uint16_t remote_port = 0;
};

struct TcpSocket {
    ino_t inode = 0;
    uid_t owner = 0;
};

// That socket as the kernel lists it; an error when there is none or the kernel does not say.
std::expected<TcpSocket, std::string> tcp_socket(const TcpEnds& ends);

// The user owning that socket; an error when there is none or the kernel does not say.
std::expected<uid_t, std::string> tcp_socket_owner(const TcpEnds& ends);

}  // namespace wim_dax::posix
