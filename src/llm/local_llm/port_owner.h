#pragma once

// Whether the socket listening on a loopback port belongs to a given process, read from /proc.

#include <sys/types.h>

#include <cstdint>
#include <set>

namespace wim_dax::llm::local_llm {

// True when some TCP socket listening on `port` is one of the process's open descriptors.
bool port_listener_belongs_to(pid_t pid, std::uint16_t port);

// True when the socket of inode `inode` is one of the process's open descriptors.
bool process_holds_socket(pid_t pid, ino_t inode);

// True when any TCP socket, of any user, listens on `port`.
bool port_has_listener(std::uint16_t port);

// The user ids owning the TCP sockets that listen on `port`.
std::set<uid_t> port_listener_owners(std::uint16_t port);

}  // namespace wim_dax::llm::local_llm
