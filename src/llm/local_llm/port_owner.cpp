#include "llm/local_llm/port_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <fmt/core.h>

#include "llm/local_llm/file_descriptor.h"

namespace wim_dax::llm::local_llm {
namespace {

struct Listeners {
    std::set<ino_t> inodes;
    std::set<uid_t> owners;
};

// The TCP sockets of one address family listening on the port. The kernel is asked for
// listening sockets only, so the many connections of a busy machine are not read.
void add_listeners(int family, std::uint16_t port, Listeners& listeners) {
    const FileDescriptor netlink(
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.get() < 0) {
        return;
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = static_cast<std::uint8_t>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1U << TCP_LISTEN;
    if (::send(netlink.get(), &message, sizeof(message), 0) < 0) {
        return;
    }
    std::array<char, 16384> buffer{};
    while (true) {
        const ssize_t received = ::recv(netlink.get(), buffer.data(), buffer.size(), 0);
        if (received <= 0) {
            return;
        }
        auto length = static_cast<unsigned int>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
                return;
            }
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            if (ntohs(socket->id.idiag_sport) == port) {
                listeners.inodes.insert(socket->idiag_inode);
                listeners.owners.insert(socket->idiag_uid);
            }
        }
    }
}

Listeners listeners_of(std::uint16_t port) {
    Listeners listeners;
    add_listeners(AF_INET, port, listeners);
    add_listeners(AF_INET6, port, listeners);
    return listeners;
}

}  // namespace

bool port_has_listener(std::uint16_t port) {
    return !listeners_of(port).inodes.empty();
}

std::set<uid_t> port_listener_owners(std::uint16_t port) {
    return listeners_of(port).owners;
}

bool port_listener_belongs_to(pid_t pid, std::uint16_t port) {
    const std::set<ino_t> inodes = listeners_of(port).inodes;
    if (inodes.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(fmt::format("/proc/{}/fd", pid), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto target = std::filesystem::read_symlink(entries->path(), error);
        if (error) {
            error.clear();
            continue;
        }
        const std::string text = target.string();
        ino_t inode = 0;
        if (text.starts_with("socket:[") &&
            std::from_chars(text.data() + 8, text.data() + text.size(), inode).ptr ==
                text.data() + text.size() - 1 &&
            inodes.contains(inode)) {
            return true;
        }
    }
    return false;
}

}  // namespace wim_dax::llm::local_llm
