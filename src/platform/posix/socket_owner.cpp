/*
 * Asks the kernel over netlink who owns TCP sockets, either the listeners on one port or the
 * single socket with given ends. Both questions start from request_for; ask then sends the message
 * on a fresh netlink socket and gathers entries until the reply ends. A dump may span several
 * datagrams and ends with NLMSG_DONE, while an exact lookup ends after its first datagram. A
 * failure to send, receive or parse comes back as an error text instead of a partial list.
 */
#include "platform/posix/socket_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

#include <fmt/core.h>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"

namespace wim_dax::posix {
namespace {

using Refusal = std::unexpected<std::string>;

// One fixed number is enough because each request has a netlink socket to itself; ask refuses a
// reply carrying another.
constexpr std::uint32_t kSequence = 1;
// A dump of a busy machine's listeners comes in parts of this size at most.
constexpr std::size_t kReceiveBytes = 32768;

// Sent to the kernel as raw bytes, so the header must come first with the request directly behind
// it.
struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

std::string failure(std::string_view what) {
    return fmt::format("the kernel's socket list could not be read: {}", what);
}

std::expected<UniqueFd, std::string> send_request(const DiagRequest& message) {
    UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!netlink) {
        return Refusal(failure(os_error_text(errno)));
    }
    // The kernel answers at once; a reply that never comes must not hold the caller.
    const timeval limit{.tv_sec = 2, .tv_usec = 0};
    ::setsockopt(netlink.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    // The port id stays 0, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.get(), &message, sizeof(message), 0,
                 reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof(kernel)) != static_cast<ssize_t>(sizeof(message))) {
        return Refusal(failure(os_error_text(errno)));
    }
    return netlink;
}

// One datagram of the reply; only the kernel (port id 0) may send it, and it must be whole.
std::expected<std::size_t, std::string> receive(int netlink, std::vector<char>& buffer) {
    sockaddr_nl sender{};
    socklen_t sender_length = sizeof(sender);
    // With MSG_TRUNC the result is the datagram's real length, even beyond the buffer: 40000 bytes
    // sent into a 32768-byte buffer return 40000, which the size check below refuses.
    const ssize_t received = ::recvfrom(netlink, buffer.data(), buffer.size(), MSG_TRUNC,
                                        reinterpret_cast<sockaddr*>(&sender), &sender_length);
    // A receive that times out ends here too, with EAGAIN.
    if (received < 0) {
        return Refusal(failure(os_error_text(errno)));
    }
    if (sender_length != sizeof(sender) || sender.nl_family != AF_NETLINK || sender.nl_pid != 0) {
        return Refusal(failure("a reply came from another sender than the kernel"));
    }
    if (static_cast<std::size_t>(received) > buffer.size()) {
        return Refusal(failure("a reply was cut short"));
    }
    // An empty datagram would otherwise look like a lookup that found nothing, or leave a dump
    // waiting for more.
    if (received == 0) {
        return Refusal(failure("the reply was empty"));
    }
    return static_cast<std::size_t>(received);
}

std::string error_of(const nlmsghdr& header) {
    if (header.nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) {
        return failure("an error reply was cut short");
    }
    // The kernel sends the errno value negated, so -2 becomes 2, ENOENT.
    const int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(&header))->error;
    return failure(os_error_text(error));
}

// Every socket of the reply to `message`, read to its end.
std::expected<std::vector<inet_diag_msg>, std::string> ask(const DiagRequest& message) {
    auto netlink = send_request(message);
    if (!netlink) {
        return Refusal(netlink.error());
    }
    const bool dump = (message.header.nlmsg_flags & NLM_F_DUMP) != 0;
    std::vector<inet_diag_msg> sockets;
    std::vector<char> buffer(kReceiveBytes);
    for (;;) {
        const auto received = receive(netlink->get(), buffer);
        if (!received) {
            return Refusal(received.error());
        }
        // NLMSG_NEXT takes each message's aligned length off this count, so what is left after the
        // loop is data that formed no whole message.
        auto length = static_cast<unsigned int>(*received);
        auto* header = reinterpret_cast<nlmsghdr*>(buffer.data());
        for (; NLMSG_OK(header, length); header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_seq != kSequence) {
                return Refusal(failure("a reply answered another request"));
            }
            // Only this message proves that a dump is complete; until it comes, the entries
            // gathered so far are not returned.
            if (header->nlmsg_type == NLMSG_DONE) {
                return sockets;
            }
            if (header->nlmsg_type == NLMSG_ERROR) {
                return Refusal(error_of(*header));
            }
            // The length is checked before the payload is read as an inet_diag_msg, so the copy
            // below stays within the message.
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                return Refusal(failure("a reply was malformed"));
            }
            // Stored by value, because the next datagram overwrites the buffer.
            sockets.push_back(*static_cast<const inet_diag_msg*>(NLMSG_DATA(header)));
        }
        if (length != 0) {
            return Refusal(failure("a reply was malformed"));
        }
        // A lookup without NLM_F_DUMP gets no closing NLMSG_DONE, so another receive would only
        // wait for the time limit.
        if (!dump) {
            return sockets;
        }
    }
}

// Fills what both kinds of question share and leaves the rest zero for the caller to set. With
// flags 0 the kernel looks up one socket; NLM_F_DUMP lists many.
DiagRequest request_for(int family, std::uint16_t flags) {
    DiagRequest message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | flags;
    message.header.nlmsg_seq = kSequence;
    message.request.sdiag_family = static_cast<std::uint8_t>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    return message;
}

}  // namespace

std::expected<std::vector<ListeningSocket>, std::string> tcp_listeners(std::uint16_t port) {
    std::vector<ListeningSocket> listeners;
    for (const int family : {AF_INET, AF_INET6}) {
        // Listening sockets only, so the many connections of a busy machine are not read.
        DiagRequest message = request_for(family, NLM_F_DUMP);
        // A bit mask indexed by state number: TCP_LISTEN is 10, so this sets bit 10, the value
        // 1024.
        message.request.idiag_states = 1U << TCP_LISTEN;
        const auto sockets = ask(message);
        if (!sockets) {
            // An error for either family fails the whole call, so IPv4 listeners already found do
            // not pass for the full answer.
            return Refusal(sockets.error());
        }
        for (const inet_diag_msg& socket : *sockets) {
            // The dump is not narrowed by port, so that is done here. The kernel gives ports in
            // network byte order.
            if (ntohs(socket.id.idiag_sport) == port) {
                listeners.push_back({.inode = socket.idiag_inode, .owner = socket.idiag_uid});
            }
        }
    }
    return listeners;
}

std::expected<TcpSocket, std::string> tcp_socket(const TcpEnds& ends) {
    if (ends.family != AF_INET && ends.family != AF_INET6) {
        return Refusal(std::string("the socket is not an internet one"));
    }
    DiagRequest message = request_for(ends.family, 0);
    auto& id = message.request.id;
    message.request.idiag_states = ~0U;
    // No cookie is known, so the kernel must match by addresses and ports alone.
    id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    id.idiag_sport = htons(ends.local_port);
    id.idiag_dport = htons(ends.remote_port);
    // An IPv4 address uses the first 4 of the 16 bytes, and the others stay zero from request_for.
    // The bytes are copied unconverted, so the hosts must already be in network order, unlike the
    // ports.
    const std::size_t host_size = ends.family == AF_INET ? 4 : 16;
    std::memcpy(id.idiag_src, ends.local_host.data(), host_size);
    std::memcpy(id.idiag_dst, ends.remote_host.data(), host_size);
    const auto sockets = ask(message);
    if (!sockets) {
        return Refusal(sockets.error());
    }
    if (sockets->size() != 1) {
        return Refusal(failure("the kernel named no single socket"));
    }
    return TcpSocket{.inode = sockets->front().idiag_inode, .owner = sockets->front().idiag_uid};
}

std::expected<uid_t, std::string> tcp_socket_owner(const TcpEnds& ends) {
    const auto socket = tcp_socket(ends);
    if (!socket) {
        return Refusal(socket.error());
    }
    return socket->owner;
}

}  // namespace wim_dax::posix
