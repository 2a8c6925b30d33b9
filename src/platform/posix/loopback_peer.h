#pragma once

// Who holds the other end of a TCP connection made on this machine, asked of the kernel.

#include <sys/types.h>

#include <optional>

namespace wim_dax::posix {

// The user owning the client socket of an accepted loopback connection; none when the kernel
// does not say (another machine's peer, or the socket is gone).
std::optional<uid_t> loopback_peer_owner(int connection);

}  // namespace wim_dax::posix
