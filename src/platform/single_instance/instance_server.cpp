/*
 * Serves the requests of later launches from one background thread. start opens the socket and a
 * wake-up pipe and spawns serve, which polls both and hands each accepted connection to answer.
 * There the peer's user is checked, the request is read and decoded, the handler runs, and one
 * byte confirms it. Requests are handled strictly in turn, so a slow handler delays the next
 * launch. The destructor ends the loop through the pipe and joins the thread before the
 * descriptors close.
 */
#include "platform/single_instance/instance_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/posix/system_error.h"
#include "platform/posix/write_all.h"
#include "platform/process/process_tree.h"

namespace wim_dax::single_instance {
namespace {

constexpr std::string_view kLogTarget = "single_instance";
constexpr int kReadTimeoutSeconds = 2;

// Reads errno, so it has to be called before another system call can change it. `what` completes
// "cannot ...", as in "be bound".
std::string failure(std::string_view what, const std::filesystem::path& path) {
    return fmt::format("The single-instance socket {} cannot {}: {}.", path.string(), what,
                       posix::system_error_text(errno));
}

// The old socket file is removed first because bind fails on an existing path even when nobody
// listens there. The instance lock held by the caller is what makes this removal right.
std::expected<posix::UniqueFd, std::string> listen_on(const std::filesystem::path& path) {
    ::unlink(path.c_str());
    posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return std::unexpected(failure("be made", path));
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // instance_paths refuses a path that does not fit, and the zeroed struct supplies the closing
    // NUL.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return std::unexpected(failure("be bound", path));
    }
    // The folder is private to the user already; the mode keeps it so if it is not.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), 8) != 0) {
        // The message is built before the unlink, which could overwrite errno.
        const auto error = failure("be opened for requests", path);
        ::unlink(path.c_str());
        return std::unexpected(error);
    }
    return fd;
}

// The launching process when it belongs to this user; none (warned) for anyone else's.
std::optional<pid_t> same_user_peer(int connection) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    // The kernel supplies these credentials, so they do not depend on what the request says.
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        return std::nullopt;
    }
    if (peer.uid != ::geteuid()) {
        log::warn(kLogTarget,
                  "Refused a request from process {} of user {}: only launches by "
                  "this user may reach the running instance",
                  peer.pid, peer.uid);
        return std::nullopt;
    }
    return peer.pid;
}

std::expected<std::string, std::string> read_request(int connection) {
    timeval timeout{kReadTimeoutSeconds, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // This includes the receive timeout: a peer that sends nothing for two seconds gives
        // EAGAIN, so it cannot hold the thread forever.
        if (n < 0) {
            return std::unexpected(posix::system_error_text(errno));
        }
        if (n == 0) {
            // The request has no length field; it ends when the sender shuts down its writing side
            // or closes the connection.
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // The limit is 1,048,576 bytes; exactly that many still pass, one more is refused.
        if (bytes.size() > kMaxRequestBytes) {
            return std::unexpected(std::string("the request is too large"));
        }
    }
}

}  // namespace

std::expected<std::unique_ptr<InstanceServer>, std::string> InstanceServer::start(
    InstancePaths paths, posix::UniqueFd lock, RequestHandler handler) {
    auto listener = listen_on(paths.socket);
    if (!listener) {
        return std::unexpected(listener.error());
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        ::unlink(paths.socket.c_str());
        return std::unexpected(failure("be watched", paths.socket));
    }
    std::unique_ptr<InstanceServer> server(
        new InstanceServer(std::move(paths), std::move(lock), std::move(*listener),
                           posix::UniqueFd(wake[0]), posix::UniqueFd(wake[1]), std::move(handler)));
    // The thread keeps a plain pointer to the server, which stays valid because the object lives
    // on the heap and its destructor joins the thread.
    auto thread =
        threads::spawn({.name = "single-instance"}, [raw = server.get()] { raw->serve(); });
    if (!thread) {
        return std::unexpected("The single-instance thread cannot start: " + thread.error());
    }
    server->thread_ = std::move(*thread);
    return server;
}

InstanceServer::InstanceServer(InstancePaths paths, posix::UniqueFd lock, posix::UniqueFd listener,
                               posix::UniqueFd wake_read, posix::UniqueFd wake_write,
                               RequestHandler handler)
    : paths_(std::move(paths)),
      lock_(std::move(lock)),
      listener_(std::move(listener)),
      wake_read_(std::move(wake_read)),
      wake_write_(std::move(wake_write)),
      handler_(std::move(handler)) {}

InstanceServer::~InstanceServer() {
    // Closing the write end is the stop signal; no byte is ever sent through this pipe.
    wake_write_.reset();
    // The join waits for a request in progress, so the handler must not wait for the thread that
    // destroys the server. The lock is a member and is still held when the socket file is removed,
    // so a successor's new socket is not deleted.
    thread_.join();
    ::unlink(paths_.socket.c_str());
}

void InstanceServer::serve() {
    for (;;) {
        pollfd watched[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            log::error(kLogTarget, "The single-instance socket stopped: {}",
                       posix::system_error_text(errno));
            return;
        }
        // A closed write end shows up as POLLHUP, which poll reports without being asked, so the
        // test is for any event. It comes before accept so that stopping wins over waiting
        // launches.
        if (watched[1].revents != 0) {
            return;
        }
        posix::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) {
            answer(std::move(connection));
        }
    }
}

// Owns the connection, so each early return closes it without the accepting byte.
void InstanceServer::answer(posix::UniqueFd connection) {
    const auto peer = same_user_peer(connection.get());
    if (!peer) {
        return;
    }
    auto bytes = read_request(connection.get());
    if (!bytes) {
        log::warn(kLogTarget, "Ignored an unreadable request of a second launch: {}",
                  bytes.error());
        return;
    }
    auto request = decode_request(*bytes);
    if (!request) {
        log::warn(kLogTarget, "Ignored an unreadable request of a second launch: {}",
                  request.error());
        return;
    }
    // Decoding leaves this field at 0; it is filled from the peer's process id, and stays 0 when
    // the start time cannot be read.
    request->launched_at = process::process_start_ticks(*peer).value_or(0);
    // An exception that escaped the thread would end the whole process.
    try {
        handler_(std::move(*request));
    } catch (const std::exception& e) {
        log::error(kLogTarget, "A second launch's request failed: {}", e.what());
        return;
    }
    // Sent only after the handler has returned, so the byte means the request was handled, not
    // just received.
    posix::write_all(connection.get(), std::string_view(&kAccepted, 1));
}

}  // namespace wim_dax::single_instance
