#include "support/free_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <tuple>
#include <utility>

namespace wim_dax::test {

namespace {

// Binds a new socket to a free port on 127.0.0.1, with SO_REUSEPORT when `shared`; returns the
// socket and its port, or a negative socket.
std::pair<int, std::uint16_t> bind_free_port(bool shared) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || (shared && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes) != 0) ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return {-1, 0};
    }
    return {fd, ntohs(address.sin_port)};
}

}  // namespace

std::vector<std::uint16_t> free_loopback_ports(std::size_t count) {
    // All sockets stay open until every port is known, so the system hands out different ones.
    std::vector<int> sockets;
    std::vector<std::uint16_t> ports;
    for (std::size_t i = 0; i < count; ++i) {
        const auto [fd, port] = bind_free_port(false);
        if (fd < 0) {
            throw std::runtime_error("No free port on 127.0.0.1 could be found.");
        }
        sockets.push_back(fd);
        ports.push_back(port);
    }
    for (const int fd : sockets) {
        ::close(fd);
    }
    return ports;
}

HeldLoopbackPort::HeldLoopbackPort() {
    std::tie(fd_, port_) = bind_free_port(true);
    if (fd_ < 0) {
        throw std::runtime_error("No free port on 127.0.0.1 could be held.");
    }
}

HeldLoopbackPort::~HeldLoopbackPort() {
    release();
}

void HeldLoopbackPort::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace wim_dax::test
