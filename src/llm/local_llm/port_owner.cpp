/*
 * Ties a listening TCP port to a process through /proc: the port's listening sockets are looked up
 * as inode numbers, and a process holds one when a link in its fd directory names that inode. The
 * questions about a port share one lookup, done afresh on each call, so two calls may see
 * different states.
 */
#include "llm/local_llm/port_owner.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <fmt/core.h>

#include "platform/posix/socket_owner.h"

namespace wim_dax::llm::local_llm {
namespace {

struct Listeners {
    std::set<ino_t> inodes;
    std::set<uid_t> owners;
};

// A socket list the kernel did not give in full counts as none: nothing is trusted on it.
Listeners listeners_of(std::uint16_t port) {
    Listeners listeners;
    const auto sockets = posix::tcp_listeners(port);
    for (const auto& socket : sockets.value_or(std::vector<posix::ListeningSocket>{})) {
        listeners.inodes.insert(socket.inode);
        listeners.owners.insert(socket.owner);
    }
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
    return std::ranges::any_of(inodes,
                               [pid](ino_t inode) { return process_holds_socket(pid, inode); });
}

bool process_holds_socket(pid_t pid, ino_t inode) {
    std::error_code error;
    // A process that has gone, or whose fd directory cannot be read, sets `error`; the loop is
    // then skipped and the answer is false.
    std::filesystem::directory_iterator entries(fmt::format("/proc/{}/fd", pid), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto target = std::filesystem::read_symlink(entries->path(), error);
        // A descriptor may close between listing and reading. The error is cleared because the
        // loop condition would otherwise end the scan here.
        if (error) {
            error.clear();
            continue;
        }
        const std::string text = target.string();
        ino_t held = 0;
        // In "socket:[48213]" the digits start at index 8 and parsing must stop at 13, the closing
        // bracket; files and pipes already fail the prefix.
        if (text.starts_with("socket:[") &&
            std::from_chars(text.data() + 8, text.data() + text.size(), held).ptr ==
                text.data() + text.size() - 1 &&
            held == inode) {
            return true;
        }
    }
    return false;
}

}  // namespace wim_dax::llm::local_llm
