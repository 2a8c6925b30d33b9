// The kernel's socket list read over netlink, against real sockets of this process.
#include "platform/posix/socket_owner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/posix/loopback_peer.h"
#include "platform/posix/unique_fd.h"

namespace wim_dax::posix {
namespace {

// Takes the port in host order. Port 0 asks the kernel to choose a free one at bind, and port_of
// then tells which.
sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::uint16_t port_of(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Keeps the three sockets open for as long as a test needs the kernel to list them.
struct Connection {
    UniqueFd listener;
    UniqueFd client;
    UniqueFd accepted;
};

Connection connect_on_loopback() {
    Connection c;
    c.listener.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in any = loopback(0);
    EXPECT_EQ(::bind(c.listener.get(), reinterpret_cast<const sockaddr*>(&any), sizeof(any)), 0);
    EXPECT_EQ(::listen(c.listener.get(), 4), 0);
    c.client.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in server = loopback(port_of(c.listener.get()));
    // This succeeds before accept4 is called: the kernel completes the handshake for a listening
    // socket and queues the connection, so one thread can play both ends.
    EXPECT_EQ(::connect(c.client.get(), reinterpret_cast<const sockaddr*>(&server), sizeof(server)),
              0);
    c.accepted.reset(::accept4(c.listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    return c;
}

// Names one end of a connection, seen from the socket whose own port is local_port. Ports stay in
// host order, while the address is in network order and fills the first four bytes of the host
// field.
TcpEnds ends(std::uint16_t local_port, std::uint16_t remote_port) {
    TcpEnds named{.family = AF_INET, .local_port = local_port, .remote_port = remote_port};
    const in_addr host{htonl(INADDR_LOOPBACK)};
    std::memcpy(named.local_host.data(), &host, 4);
    std::memcpy(named.remote_host.data(), &host, 4);
    return named;
}

TEST(SocketOwner, ListenersOfAPortAreTheOnesBoundThere) {
    const Connection c = connect_on_loopback();
    const std::uint16_t port = port_of(c.listener.get());
    struct stat facts {};
    // For a socket, st_ino is the inode number that the kernel's list also reports, so it
    // identifies this very listener and not just its port.
    ASSERT_EQ(::fstat(c.listener.get(), &facts), 0);
    const auto listeners = tcp_listeners(port);
    ASSERT_TRUE(listeners) << listeners.error();
    ASSERT_EQ(listeners->size(), 1U) << "the accepted connection does not listen";
    EXPECT_EQ(listeners->front().inode, facts.st_ino);
    EXPECT_EQ(listeners->front().owner, ::geteuid());
}

TEST(SocketOwner, EachEndOfAConnectionIsNamedExactly) {
    const Connection c = connect_on_loopback();
    const std::uint16_t server = port_of(c.listener.get());
    const std::uint16_t client = port_of(c.client.get());
    // ends(server, client) is the accepted socket and ends(client, server) the connecting one;
    // swapping the ports picks the other end of the same connection.
    for (const TcpEnds& named : {ends(server, client), ends(client, server)}) {
        const auto owner = tcp_socket_owner(named);
        ASSERT_TRUE(owner) << owner.error();
        EXPECT_EQ(*owner, ::geteuid());
    }
    EXPECT_EQ(loopback_peer_owner(c.accepted.get()), ::geteuid());
    EXPECT_EQ(loopback_peer_owner(c.client.get()), ::geteuid());
}

TEST(SocketOwner, ASocketThatIsNotThereIsAnError) {
    const Connection c = connect_on_loopback();
    const std::uint16_t client = port_of(c.client.get());
    // Nothing listens on the client's port, and no connection joins it to port 1.
    const auto owner = tcp_socket_owner(ends(client, 1));
    ASSERT_FALSE(owner);
    EXPECT_EQ(owner.error(),
              "the kernel's socket list could not be read: No such file or directory (os error "
              "2)");
    // The lookup is for TCP sockets, so a family without ports is an error too.
    TcpEnds unix_socket{.family = AF_UNIX};
    EXPECT_FALSE(tcp_socket_owner(unix_socket));
    EXPECT_EQ(loopback_peer_owner(c.listener.get()), std::nullopt) << "a listener has no peer";
}

}  // namespace
}  // namespace wim_dax::posix
