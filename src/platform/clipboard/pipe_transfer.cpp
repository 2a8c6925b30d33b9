/*
 * Moves one clipboard payload through a pipe, polling before each read or write. Both directions
 * fix a single deadline at the start and hand it to the same wait, which turns the time left into
 * a poll timeout, so progress never extends it. Reading collects bytes up to the end of the
 * stream, and writing goes piece by piece. Neither closes the descriptor, which stays with the
 * caller.
 */
#include "platform/clipboard/pipe_transfer.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/system_error.h"
#include "platform/posix/write_all.h"

namespace wim_dax::clipboard {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left still polls for 1 ms. A deadline already past gives 0, never a
// negative timeout, which poll takes as no limit.
int remaining_ms(Clock::time_point deadline) {
    return static_cast<int>(std::max<std::int64_t>(
        0, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

// Waits for `events` on `fd` until the deadline; false when it passed first.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const int left = remaining_ms(deadline);
        if (left == 0) {
            return false;
        }
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, left);
        // Also true for a hangup or an error, which poll reports unasked; the read or write that
        // follows then meets it.
        if (ready > 0) {
            return true;
        }
        // After a signal the loop polls again with the time that is left.
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

std::expected<std::string, std::string> read_transfer(int fd, std::size_t limit,
                                                      std::size_t limit_text) {
    const auto deadline = Clock::now() + kTransferTime;
    std::string data;
    char buffer[64 * 1024];
    for (;;) {
        if (!wait_for(fd, POLLIN, deadline)) {
            return std::unexpected(
                std::string("The program that owns the clipboard did not answer in time."));
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            return data;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return std::unexpected(
                "The clipboard could not be read: " + posix::system_error_text(errno) + ".");
        }
        // Checked before the append, so `data` never outgrows `limit`: with a limit of 100 and 90
        // bytes held, 10 more are kept and 11 are refused.
        if (data.size() + static_cast<std::size_t>(n) > limit) {
            return std::unexpected("The clipboard holds more than " + std::to_string(limit_text) +
                                   " bytes, too much to read.");
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

bool write_transfer(int fd, std::string_view bytes) {
    const auto deadline = Clock::now() + kTransferTime;
    while (!bytes.empty()) {
        // A pipe that polls writable has room for PIPE_BUF bytes, so a piece that size never
        // blocks past the deadline.
        const auto piece = bytes.substr(0, PIPE_BUF);
        if (!wait_for(fd, POLLOUT, deadline) || !posix::write_all_to_pipe(fd, piece)) {
            return false;
        }
        bytes.remove_prefix(piece.size());
    }
    return true;
}

}  // namespace wim_dax::clipboard
