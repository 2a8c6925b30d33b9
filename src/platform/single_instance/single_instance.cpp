/*
 * Decides, with a socket and a file lock, whether this launch becomes the running instance or
 * passes its request to one. The socket is tried before the lock, because an instance that answers
 * makes the lock irrelevant. Only when nobody listens does claim_single_instance try the lock;
 * winning it starts an InstanceServer, which takes over the lock descriptor. Losing it means
 * another launch is between locking and listening, so the loop goes back to the socket until the
 * deadline.
 */
#include "platform/single_instance/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fmt/core.h>

#include "platform/posix/system_error.h"
#include "platform/posix/write_all.h"

namespace wim_dax::single_instance {
namespace {

// How long a second launch waits for an instance that holds the lock but is not listening
// yet (it is starting at the same moment).
constexpr auto kStartingInstanceWait = std::chrono::seconds(2);
constexpr auto kRetryInterval = std::chrono::milliseconds(20);
constexpr int kAnswerTimeoutSeconds = 5;

// Sends the request over a connected socket; true when the instance accepted it.
bool hand_over(posix::UniqueFd connection, const InstanceRequest& request) {
    timeval timeout{kAnswerTimeoutSeconds, 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    // Closing the write side marks the end of the request for the peer, while this side can still
    // receive the one-byte answer.
    if (!posix::write_all(connection.get(), encode_request(request)) ||
        ::shutdown(connection.get(), SHUT_WR) != 0) {
        return false;
    }
    char answer = 0;
    ssize_t n = 0;
    do {
        // Zero means the peer closed without answering, and a timeout gives -1 with EAGAIN. Both
        // leave the loop and count as not accepted; only an interrupted call is repeated.
        n = ::recv(connection.get(), &answer, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 1 && answer == kAccepted;
}

// ENOENT means there is no socket file, ECONNREFUSED that the file is there without a listener
// behind it. Any other error ends the claim.
bool nobody_listens(int connect_error) {
    return connect_error == ENOENT || connect_error == ECONNREFUSED;
}

std::expected<posix::UniqueFd, std::string> open_lock(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor, and with it the lock, out of programs this process executes
    // later.
    posix::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) {
        return std::unexpected(fmt::format("The instance lock {} cannot be opened: {}.",
                                           path.string(), posix::system_error_text(errno)));
    }
    return fd;
}

}  // namespace

std::optional<ClaimOutcome> hand_to_listening_instance(const SingleInstanceOptions& options,
                                                       const InstanceRequest& request) {
    const auto paths = instance_paths(options.identifier, options.runtime_dir);
    if (!paths) {
        return std::nullopt;
    }
    // The reason for a failed connection is dropped on purpose here: the caller gets no outcome
    // and goes on to the full claim.
    int connect_error = 0;
    auto connection = connect_socket(paths->socket, connect_error);
    if (!connection) {
        return std::nullopt;
    }
    return hand_over(std::move(connection), request) ? ClaimOutcome::HandedOver
                                                     : ClaimOutcome::Refused;
}

std::expected<Claim, std::string> claim_single_instance(const SingleInstanceOptions& options,
                                                        const InstanceRequest& request,
                                                        RequestHandler handler) {
    auto paths = instance_paths(options.identifier, options.runtime_dir);
    if (!paths) {
        return std::unexpected(paths.error());
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartingInstanceWait;
    for (;;) {
        int connect_error = 0;
        if (auto connection = connect_socket(paths->socket, connect_error)) {
            const bool accepted = hand_over(std::move(connection), request);
            return Claim{accepted ? ClaimOutcome::HandedOver : ClaimOutcome::Refused, nullptr};
        }
        if (!nobody_listens(connect_error)) {
            return std::unexpected(fmt::format("The running instance cannot be reached at {}: {}.",
                                               paths->socket.string(),
                                               posix::system_error_text(connect_error)));
        }
        auto lock = open_lock(paths->lock);
        if (!lock) {
            return std::unexpected(lock.error());
        }
        const int locked = ::flock(lock->get(), LOCK_EX | LOCK_NB);
        // Saved at once, since later calls may overwrite errno before the message is built.
        const int lock_error = errno;
        if (locked == 0) {
            // The lock and the handler are moved only on this path, which returns either way, so
            // no later round meets a moved-from handler.
            auto server = InstanceServer::start(*paths, std::move(*lock), std::move(handler));
            if (!server) {
                return std::unexpected(server.error());
            }
            return Claim{ClaimOutcome::Primary, std::move(*server)};
        }
        // EWOULDBLOCK says another process holds the lock. With two launches at once, the loser
        // sleeps 20 ms, then usually connects to the winner in a later round; after 2 seconds it
        // gives up with an error.
        if (lock_error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            return std::unexpected(fmt::format("The instance lock {} cannot be taken: {}.",
                                               paths->lock.string(),
                                               posix::system_error_text(lock_error)));
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
}

}  // namespace wim_dax::single_instance
