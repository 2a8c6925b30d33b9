#include "ui/asset_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "platform/log/log.h"
#include "platform/posix/loopback_peer.h"
#include "platform/posix/system_error.h"
#include "platform/posix/write_all.h"
#include "platform/text/unicode_case.h"
#include "platform/threads/task_group.h"

namespace wim_dax::ui {
namespace {

constexpr const char* kLogTarget = "wim_dax::asset_server";
constexpr std::size_t kMaxRequestHead = 16 * 1024;
// Connections answered at once, each on a thread of its own. One more takes the place of the
// oldest that has sent nothing yet, so idle clients only push each other out.
constexpr std::size_t kMaxConnections = 128;
constexpr std::size_t kConnectionStack = 512 * 1024;
// An answer the client does not read in this time is abandoned.
constexpr int kSendTimeoutSeconds = 5;
constexpr int kStopPollMs = 100;

struct Request {
    std::string method;
    std::string target;
    std::optional<std::string> host;
    std::optional<std::string> upgrade;
    std::string head;  // every byte read
};

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 127) {
            return false;
        }
    }
    return true;
}

bool stop_requested(const AssetServerOptions& options) {
    return options.stop && options.stop->load(std::memory_order_acquire);
}

// Waits until `fd` is readable; false at the deadline, on error or on a stop request.
bool wait_readable(int fd, std::chrono::steady_clock::time_point deadline,
                   const AssetServerOptions& options) {
    for (;;) {
        if (stop_requested(options)) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long>(left, kStopPollMs)));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The value of the header `name` among the header lines after the request line.
std::optional<std::string> header_value(std::string_view head, std::string_view name) {
    std::size_t at = head.find("\r\n");
    while (at != std::string_view::npos) {
        const std::size_t start = at + 2;
        at = head.find("\r\n", start);
        const auto line = head.substr(start, at == std::string_view::npos ? at : at - start);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos &&
            text::equals_ignore_ascii_case(line.substr(0, colon), name)) {
            return std::string(trimmed(line.substr(colon + 1)));
        }
    }
    return std::nullopt;
}

// Whether the Host names this machine's loopback interface (with any port). A page of another
// site that rebinds its name to 127.0.0.1 still sends its own name.
bool is_loopback_host(std::string_view host) {
    std::string_view name = host;
    std::string_view port;
    if (host.starts_with('[')) {
        const auto end = host.find(']');
        if (end == std::string_view::npos) {
            return false;
        }
        name = host.substr(0, end + 1);
        port = host.substr(end + 1);
    } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon);
    }
    if (!port.empty()) {
        if (port.size() < 2 || port.front() != ':' ||
            !std::ranges::all_of(port.substr(1), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
    }
    return name == "127.0.0.1" || name == "[::1]" ||
           text::equals_ignore_ascii_case(name, "localhost");
}

// The request line and Host of the head the client sends; none when it sends no complete head
// before the deadline. `heard` is called once its first bytes have come, before they are
// taken out of the socket: until then the socket itself shows them.
std::optional<Request> read_request(int fd, const AssetServerOptions& options,
                                    const std::function<void()>& heard) {
    const auto deadline = std::chrono::steady_clock::now() + options.request_deadline;
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > kMaxRequestHead || !wait_readable(fd, deadline, options)) {
            return std::nullopt;
        }
        if (head.empty()) {
            heard();
        }
        const auto got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    const auto line = std::string_view(head).substr(0, head.find("\r\n"));
    const auto first_space = line.find(' ');
    const auto second_space = line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
        return std::nullopt;
    }
    const auto headers = std::string_view(head).substr(0, head.find("\r\n\r\n") + 2);
    return Request{std::string(line.substr(0, first_space)),
                   std::string(line.substr(first_space + 1, second_space - first_space - 1)),
                   header_value(headers, "host"), header_value(headers, "upgrade"), head};
}

std::string response_text(int status, const AssetHeaders& headers, std::string_view body,
                          bool with_body) {
    std::string text = status == 200   ? "HTTP/1.1 200 OK\r\n"
                       : status == 403 ? "HTTP/1.1 403 Forbidden\r\n"
                                       : "HTTP/1.1 404 Not Found\r\n";
    for (const auto& [name, value] : headers) {
        text += name + ": " + value + "\r\n";
    }
    text += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", body.size());
    if (with_body) {
        text += body;
    }
    return text;
}

void answer(int fd, const Request& request, const AssetServerOptions& options) {
    const bool with_body = request.method != "HEAD";
    if (!request.host || !is_loopback_host(*request.host)) {
        log::warn(kLogTarget, "Asset server refused a request for host '{}'",
                  request.host.value_or(""));
        if (!posix::write_all(fd, response_text(403, {}, {}, with_body))) {
            log::debug(kLogTarget, "Asset server failed to send 403: {}",
                       posix::system_error_text(errno));
        }
        return;
    }
    const auto asset = resolve_asset(options.resolver, request.target);
    if (!asset) {
        if (!posix::write_all(fd, response_text(404, {}, {}, with_body))) {
            log::debug(kLogTarget, "Asset server failed to send 404: {}",
                       posix::system_error_text(errno));
        }
        return;
    }
    AssetHeaders headers;
    add_asset_header(headers, "Content-Type", asset->mime_type);
    if (asset->content_policy) {
        add_asset_header(headers, "Content-Security-Policy", *asset->content_policy);
    }
    add_asset_header(headers, "Cache-Control", "no-cache");
    // Only a client of this user may learn the token: with it, another one could pose as
    // this server once the port is free.
    if (posix::loopback_peer_owner(fd) == ::geteuid()) {
        add_asset_header(headers, kPageTokenHeader, options.page_token);
    }
    if (!posix::write_all(fd, response_text(200, headers, asset->body, with_body))) {
        log::debug(kLogTarget, "Asset server failed to send response: {}",
                   posix::system_error_text(errno));
    }
}

// A WebSocket handshake from this machine for the upgrade's path.
bool is_upgrade(const Request& request, const AssetServerOptions& options) {
    return options.upgrade && request.host && is_loopback_host(*request.host) && request.upgrade &&
           text::equals_ignore_ascii_case(trimmed(*request.upgrade), "websocket") &&
           request.target.substr(0, request.target.find_first_of("?#")) == options.upgrade->path();
}

bool listener_is_broken(int error) {
    return error == EBADF || error == EINVAL || error == ENOTSOCK || error == EFAULT;
}

// The connections being answered, oldest first, and their threads; the serve loop joins them
// before it returns, since they read the options it was given. When every place is taken, a new
// connection is let in and the oldest one that has sent nothing is shut down, else the oldest
// one still waiting for its request, else the oldest of all. What a connection has sent is
// judged by the bytes its socket holds as well as by what its thread has read, so a window's
// request counts at once, even while its thread has not yet started: a flood of idle clients
// pushes out only itself.
class Connections {
public:
    using Id = std::uint64_t;

    Id add(int fd) {
        std::lock_guard lock(mutex_);
        if (live_ >= kMaxConnections) {
            push_out_one();
        }
        ++live_;
        entries_.emplace(next_, Entry{.fd = fd});
        return next_++;
    }
    void mark_heard(Id id) {
        std::lock_guard lock(mutex_);
        if (const auto entry = entries_.find(id); entry != entries_.end()) {
            entry->second.heard = true;
        }
    }
    void mark_requested(Id id) {
        std::lock_guard lock(mutex_);
        if (const auto entry = entries_.find(id); entry != entries_.end()) {
            entry->second.requested = true;
        }
    }
    // Called before the connection's descriptor is closed or handed on, so that a push never
    // reaches a descriptor that has become another file.
    void remove(Id id) {
        std::lock_guard lock(mutex_);
        const auto entry = entries_.find(id);
        if (entry == entries_.end()) {
            return;
        }
        if (!entry->second.pushed_out) {
            --live_;
        }
        entries_.erase(entry);
        if (live_ < kMaxConnections) {
            warned_full_ = false;
        }
    }
    // Their threads: a list that goes joins them first.
    threads::TaskGroup& threads() { return threads_; }

private:
    struct Entry {
        int fd = -1;
        bool heard = false;  // its thread has read some of its request
        bool requested = false;
        bool pushed_out = false;
    };

    static bool has_sent_nothing(const Entry& entry) {
        int pending = 0;
        return !entry.heard && !entry.requested && ::ioctl(entry.fd, FIONREAD, &pending) == 0 &&
               pending == 0;
    }

    void push_out_one() {
        Entry* oldest = nullptr;
        Entry* oldest_waiting = nullptr;
        Entry* oldest_silent = nullptr;
        for (auto& [id, entry] : entries_) {
            if (entry.pushed_out) {
                continue;
            }
            oldest = oldest ? oldest : &entry;
            if (!entry.requested && !oldest_waiting) {
                oldest_waiting = &entry;
            }
            if (has_sent_nothing(entry)) {
                oldest_silent = &entry;
                break;
            }
        }
        Entry* chosen = oldest_silent ? oldest_silent : oldest_waiting ? oldest_waiting : oldest;
        if (!chosen) {
            return;
        }
        if (!warned_full_) {
            log::warn(kLogTarget,
                      "Asset server is answering {} connections; the oldest idle one makes room",
                      kMaxConnections);
            warned_full_ = true;
        }
        // Its thread sees the end of the stream at once and ends.
        ::shutdown(chosen->fd, SHUT_RDWR);
        chosen->pushed_out = true;
        --live_;
    }

    std::mutex mutex_;
    std::map<Id, Entry> entries_;
    std::size_t live_ = 0;  // entries not pushed out
    Id next_ = 0;
    bool warned_full_ = false;
    threads::TaskGroup threads_;  // last: joined before the rest goes
};

void serve_connection(posix::UniqueFd connection, Connections::Id id,
                      const AssetServerOptions& options, Connections& connections) {
    const timeval send_timeout{kSendTimeoutSeconds, 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof(send_timeout));
    auto request =
        read_request(connection.get(), options, [&connections, id] { connections.mark_heard(id); });
    if (request) {
        connections.mark_requested(id);
    }
    if (request && is_upgrade(*request, options)) {
        connections.remove(id);
        options.upgrade->take(std::move(connection), std::move(request->head));
        return;
    }
    if (request) {
        answer(connection.get(), *request, options);
    }
    ::shutdown(connection.get(), SHUT_WR);
    connections.remove(id);
}

void serve_on_own_thread(posix::UniqueFd connection, const AssetServerOptions& options,
                         Connections& connections) {
    const auto id = connections.add(connection.get());
    auto shared = std::make_shared<posix::UniqueFd>(std::move(connection));
    auto started = connections.threads().spawn(
        {.name = "asset-connection", .stack_size = kConnectionStack},
        [shared, id, &options, &connections] {
            serve_connection(std::move(*shared), id, options, connections);
        });
    if (!started) {
        log::warn(kLogTarget, "Asset server could not start a connection thread: {}",
                  started.error());
        connections.remove(id);
    }
}

// Accepts and answers until the listener breaks (false) or a stop is requested (true).
bool accept_loop(int listener, const AssetServerOptions& options, Connections& connections) {
    int failing = 0;  // the accept error last logged
    for (;;) {
        pollfd entry{listener, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kStopPollMs);
        if (stop_requested(options)) {
            return true;
        }
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (entry.revents & (POLLERR | POLLNVAL))) {
            return false;
        }
        if (ready == 0) {
            continue;
        }
        const int connection = options.accept ? options.accept(listener)
                                              : ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            failing = 0;
            serve_on_own_thread(posix::UniqueFd(connection), options, connections);
            continue;
        }
        const int error = errno;
        if (listener_is_broken(error)) {
            return false;
        }
        if (error == EINTR || error == EAGAIN || error == ECONNABORTED) {
            continue;
        }
        // Out of descriptors or memory, or a network error of one connection: the listener
        // stays, and the next try waits a little so that a full table is not spun on.
        if (failing != error) {
            log::warn(kLogTarget, "Asset server could not accept a connection: {}",
                      posix::system_error_text(error));
            failing = error;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
    }
}

bool can_start_on(int listener, std::uint16_t port) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        return true;
    }
    log::error(kLogTarget, "Asset server failed to start on 127.0.0.1:{}: {}", port,
               posix::system_error_text(errno));
    return false;
}

void sleep_one_second(const AssetServerOptions& options) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!stop_requested(options) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
    }
}

// The accept loop, bound again on the same port whenever the listener breaks.
void serve_until_stopped(posix::UniqueFd listener, std::uint16_t port,
                         const AssetServerOptions& options, Connections& connections) {
    for (;;) {
        if (!can_start_on(listener.get(), port)) {
            return;
        }
        if (accept_loop(listener.get(), options, connections)) {
            return;
        }
        listener = posix::UniqueFd();
        log::error(kLogTarget, "Asset server accept loop ended; rebinding 127.0.0.1:{}", port);
        for (;;) {
            auto bound = bind_loopback_listener(port);
            if (bound) {
                listener = std::move(bound->socket);
                break;
            }
            log::error(kLogTarget, "Asset server rebind failed: {}; retrying in 1s", bound.error());
            sleep_one_second(options);
            if (stop_requested(options)) {
                return;
            }
        }
    }
}

}  // namespace

std::expected<BoundListener, std::string> bind_loopback_listener(std::uint16_t port) {
    posix::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        return std::unexpected(posix::system_error_text(errno));
    }
    // Lets the port be bound again at once after our own listener went; a port another socket
    // listens on still refuses.
    const int reuse = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(socket.get(), SOMAXCONN) != 0) {
        return std::unexpected(posix::system_error_text(errno));
    }
    socklen_t length = sizeof(address);
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::unexpected(posix::system_error_text(errno));
    }
    return BoundListener{std::move(socket), ntohs(address.sin_port)};
}

std::expected<BoundListener, std::string> bind_asset_server(std::span<const std::uint16_t> ports) {
    for (const auto port : ports) {
        auto bound = bind_loopback_listener(port);
        if (bound) {
            return bound;
        }
        log::warn(kLogTarget, "Asset server could not bind 127.0.0.1:{}: {}", port, bound.error());
    }
    return std::unexpected(
        fmt::format("all candidate asset server ports are in use: [{}]", fmt::join(ports, ", ")));
}

void add_asset_header(AssetHeaders& headers, std::string_view name, std::string_view value) {
    if (!is_ascii(name) || !is_ascii(value)) {
        log::warn(kLogTarget, "Asset server skipped invalid header {}: {}", name, value);
        return;
    }
    headers.emplace_back(name, value);
}

void serve_asset_request(posix::UniqueFd listener, std::uint16_t port, AssetServerOptions options) {
    Connections connections;
    serve_until_stopped(std::move(listener), port, options, connections);
}

}  // namespace wim_dax::ui
