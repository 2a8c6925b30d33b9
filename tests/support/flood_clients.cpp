#include "support/flood_clients.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace wim_dax::test {
namespace {

using Clock = std::chrono::steady_clock;

struct FloodSocket {
    int fd = -1;
    bool connected = false;
    bool spoke = false;
    bool stalled = false;
    std::size_t sent = 0;  // of the current round of `on_connect`
    Clock::time_point next_trickle{};
};

int start_connect(std::uint16_t port, bool small_buffers) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (small_buffers) {
        const int size = 4096;
        (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
        (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 &&
        errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FloodClients::FloodClients(std::uint16_t port, FloodSpec spec) : port_(port), spec_(spec) {
    const std::size_t threads = spec_.threads == 0 ? 1 : spec_.threads;
    for (std::size_t i = 0; i < threads; ++i) {
        const std::size_t share = spec_.sockets / threads + (i < spec_.sockets % threads ? 1 : 0);
        threads_.emplace_back([this, share] { run(share); });
    }
}

FloodClients::~FloodClients() {
    stop_ = true;
    for (auto& thread : threads_) {
        thread.join();
    }
}

void FloodClients::run(std::size_t count) {
    const auto until = Clock::now() + spec_.lifetime;
    std::vector<FloodSocket> sockets(count);
    std::size_t connects = 0;
    const auto reconnect = [&](FloodSocket& socket) {
        if (socket.fd >= 0) {
            ::close(socket.fd);
        }
        socket = FloodSocket{};
        if (connects < spec_.max_connects) {
            ++connects;
            ++connects_;
            socket.fd = start_connect(port_, spec_.small_buffers);
        }
    };
    for (auto& socket : sockets) {
        reconnect(socket);
    }
    // A connected socket that could take nothing more for a whole round, its bytes still
    // unacknowledged: the server has stopped reading it.
    const auto note_stall = [&](FloodSocket& socket) {
        int unacknowledged = 0;
        if (spec_.keep_sending && socket.connected && !socket.stalled && socket.fd >= 0 &&
            ::ioctl(socket.fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) {
            socket.stalled = true;
            ++stalled_;
        }
    };
    // A socket whose `on_connect` is all sent takes one byte more each time its turn comes.
    const auto trickle = [&](std::vector<FloodSocket>& all) {
        if (spec_.trickle.count() == 0) {
            return;
        }
        const auto now = Clock::now();
        for (FloodSocket& socket : all) {
            if (!socket.connected || socket.fd < 0 || socket.sent < spec_.on_connect.size() ||
                now < socket.next_trickle) {
                continue;
            }
            const char byte = 'x';
            if (::send(socket.fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN &&
                errno != EWOULDBLOCK) {
                reconnect(socket);
                continue;
            }
            socket.next_trickle = now + spec_.trickle;
        }
    };
    std::vector<pollfd> watched(count);
    while (!stop_ && Clock::now() < until) {
        for (std::size_t i = 0; i < count; ++i) {
            const FloodSocket& socket = sockets[i];
            const bool wants_out =
                !socket.connected || spec_.keep_sending || socket.sent < spec_.on_connect.size();
            watched[i] = {.fd = socket.fd,
                          .events = static_cast<short>(wants_out ? POLLOUT : POLLIN),
                          .revents = 0};
        }
        if (::poll(watched.data(), watched.size(), 100) < 0) {
            continue;
        }
        trickle(sockets);
        for (std::size_t i = 0; i < count; ++i) {
            FloodSocket& socket = sockets[i];
            const short events = watched[i].revents;
            if (events == 0) {
                note_stall(socket);
                continue;
            }
            if (events & (POLLERR | POLLHUP | POLLNVAL)) {
                reconnect(socket);
                continue;
            }
            if (events & POLLIN) {
                char byte[4096];
                if (::recv(socket.fd, byte, sizeof(byte), MSG_DONTWAIT) <= 0) {
                    reconnect(socket);
                }
                continue;
            }
            if (!socket.connected) {
                socket.connected = true;
            }
            if (socket.sent >= spec_.on_connect.size()) {
                if (!spec_.keep_sending || spec_.on_connect.empty()) {
                    continue;
                }
                socket.sent = 0;
            }
            const std::size_t left = spec_.on_connect.size() - socket.sent;
            const ssize_t sent = ::send(socket.fd, spec_.on_connect.data() + socket.sent, left,
                                        MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0) {
                if (!socket.spoke) {
                    socket.spoke = true;
                    ++sending_;
                }
                socket.sent += static_cast<std::size_t>(sent);
                socket.next_trickle = Clock::now() + spec_.trickle;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                reconnect(socket);
            }
        }
    }
    for (auto& socket : sockets) {
        if (socket.fd >= 0) {
            ::close(socket.fd);
        }
    }
}

std::size_t raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
    (void)::getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

}  // namespace wim_dax::test
