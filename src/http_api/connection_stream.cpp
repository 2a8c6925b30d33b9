#include "http_api/connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace wim_dax::http_api {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::chrono::seconds kWriteTimeout{5};

void address_of(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof(text));
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof(text));
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

ConnectionStream::ConnectionStream(int socket, std::string received,
                                   std::chrono::milliseconds read_timeout,
                                   Clock::time_point read_deadline,
                                   Clock::time_point write_deadline)
    : socket_(socket),
      buffer_(std::move(received)),
      read_timeout_(read_timeout),
      read_deadline_(read_deadline),
      write_deadline_(write_deadline) {}

bool ConnectionStream::wait_for(short events, Clock::time_point until) const {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd watched{.fd = socket_, .events = events, .revents = 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

bool ConnectionStream::is_readable() const {
    if (offset_ < buffer_.size()) {
        return true;
    }
    const auto until = std::min(read_deadline_, Clock::now() + read_timeout_);
    while (pace_.kept()) {
        const auto started = Clock::now();
        if (started >= until) {
            return false;
        }
        const auto step_end = std::min(until, started + pace_.left_in_window());
        const bool ready = wait_for(POLLIN, step_end);
        pace_.waited(Clock::now() - started);
        if (ready) {
            return true;
        }
        if (Clock::now() < step_end) {
            return false;  // the wait failed
        }
    }
    return false;
}

bool ConnectionStream::is_writable() const {
    return wait_for(POLLOUT, std::min(write_deadline_, Clock::now() + kWriteTimeout));
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    while (offset_ >= buffer_.size()) {
        if (!is_readable()) {
            return -1;
        }
        buffer_.resize(kReadChunk);
        offset_ = 0;
        const ssize_t got = ::recv(socket_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
        buffer_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        pace_.received(buffer_.size());
        if (got == 0) {
            return 0;
        }
        if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
    }
    const std::size_t n = std::min(size, buffer_.size() - offset_);
    std::memcpy(ptr, buffer_.data() + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (!is_writable()) {
        return -1;
    }
    for (;;) {
        const ssize_t sent = ::send(socket_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return sent;
        }
        if (errno != EINTR && !is_writable()) {
            return -1;
        }
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        address_of(address, ip, port);
    }
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        address_of(address, ip, port);
    }
}

std::string ConnectionStream::take_unread() {
    std::string unread = buffer_.substr(std::min(offset_, buffer_.size()));
    buffer_.clear();
    offset_ = 0;
    return unread;
}

}  // namespace wim_dax::http_api
