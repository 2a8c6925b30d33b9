#include "platform/posix/loopback_peer.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/posix/unique_fd.h"

namespace wim_dax::posix {
namespace {

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

in_port_t port_of(const sockaddr_in& address) {
    return address.sin_port;
}
in_port_t port_of(const sockaddr_in6& address) {
    return address.sin6_port;
}
const void* host_of(const sockaddr_in& address) {
    return &address.sin_addr;
}
const void* host_of(const sockaddr_in6& address) {
    return &address.sin6_addr;
}

// The peer's socket has the connection's far end as its source.
template <typename Address>
void name_ends(inet_diag_sockid& id, const Address& local, const Address& peer) {
    constexpr std::size_t host_size = sizeof(Address) == sizeof(sockaddr_in) ? 4 : 16;
    id.idiag_sport = port_of(peer);
    id.idiag_dport = port_of(local);
    std::memcpy(id.idiag_src, host_of(peer), host_size);
    std::memcpy(id.idiag_dst, host_of(local), host_size);
}

// The request naming the peer's socket exactly: its source is our connection's far end.
std::optional<DiagRequest> peer_socket_request(int connection) {
    sockaddr_storage ours{};
    sockaddr_storage theirs{};
    socklen_t ours_length = sizeof(ours);
    socklen_t theirs_length = sizeof(theirs);
    if (::getsockname(connection, reinterpret_cast<sockaddr*>(&ours), &ours_length) != 0 ||
        ::getpeername(connection, reinterpret_cast<sockaddr*>(&theirs), &theirs_length) != 0 ||
        ours.ss_family != theirs.ss_family) {
        return std::nullopt;
    }
    DiagRequest message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    auto& request = message.request;
    request.sdiag_family = static_cast<std::uint8_t>(ours.ss_family);
    request.sdiag_protocol = IPPROTO_TCP;
    request.idiag_states = ~0U;
    request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (ours.ss_family == AF_INET) {
        name_ends(request.id, reinterpret_cast<const sockaddr_in&>(ours),
                  reinterpret_cast<const sockaddr_in&>(theirs));
    } else if (ours.ss_family == AF_INET6) {
        name_ends(request.id, reinterpret_cast<const sockaddr_in6&>(ours),
                  reinterpret_cast<const sockaddr_in6&>(theirs));
    } else {
        return std::nullopt;
    }
    return message;
}

}  // namespace

std::optional<uid_t> loopback_peer_owner(int connection) {
    auto message = peer_socket_request(connection);
    if (!message) {
        return std::nullopt;
    }
    const UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!netlink || ::send(netlink.get(), &*message, sizeof(*message), 0) < 0) {
        return std::nullopt;
    }
    std::array<char, 8192> buffer{};
    const ssize_t received = ::recv(netlink.get(), buffer.data(), buffer.size(), 0);
    if (received <= 0) {
        return std::nullopt;
    }
    auto length = static_cast<unsigned int>(received);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
        if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            return static_cast<const inet_diag_msg*>(NLMSG_DATA(header))->idiag_uid;
        }
        if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
            break;
        }
    }
    return std::nullopt;
}

}  // namespace wim_dax::posix
