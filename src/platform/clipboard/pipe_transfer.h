#pragma once

// One clipboard transfer through a pipe, as the Wayland data-control protocol and the desktop
// portal hand them out: bounded in time as a whole, so that an owner or a reader that stalls
// or trickles a byte at a time is given up on at the deadline, and in size.

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace wim_dax::clipboard {

// The time one transfer may take, whatever its size.
inline constexpr std::chrono::milliseconds kTransferTime{2000};

// Everything up to the end of the stream of `fd` within kTransferTime, at most `limit` bytes.
// `limit_text` is the limit as the refusal names it.
std::expected<std::string, std::string> read_transfer(int fd, std::size_t limit,
                                                      std::size_t limit_text);

// All of `bytes` into the pipe `fd` within kTransferTime; false when the reader left, failed
// or was too slow. A reader that has gone raises no SIGPIPE.
bool write_transfer(int fd, std::string_view bytes);

}  // namespace wim_dax::clipboard
