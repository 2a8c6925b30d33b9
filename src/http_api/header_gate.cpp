#include "http_api/header_gate.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace wim_dax::http_api {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 16 * 1024;
constexpr int kEventsAtOnce = 64;
constexpr int kLongestWaitMs = 1000;
// Connections handed over but not yet taken by the gate's thread; the ones behind wait in the
// listener's queue, where they hold no descriptor.
constexpr std::size_t kArrivalsAtOnce = 64;

std::string system_error_text(int code) {
    return std::error_code(code, std::system_category()).message();
}

}  // namespace

std::size_t waiting_connection_capacity() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kMaxWaitingConnections;
    }
    return std::clamp<std::size_t>(limit.rlim_cur / 2, 64, kMaxWaitingConnections);
}

std::expected<std::unique_ptr<HeaderGate>, std::string> HeaderGate::open(Ready ready,
                                                                         JudgeHeader judge,
                                                                         std::size_t capacity) {
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    if (poller < 0) {
        return std::unexpected(system_error_text(errno));
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int code = errno;
        ::close(poller);
        return std::unexpected(system_error_text(code));
    }
    std::unique_ptr<HeaderGate> gate(
        new HeaderGate(std::move(ready), std::move(judge), capacity, poller, wake));
    epoll_event event{.events = EPOLLIN, .data = {.fd = wake}};
    (void)::epoll_ctl(poller, EPOLL_CTL_ADD, wake, &event);
    auto thread =
        threads::spawn({.name = "http-api-header-gate"}, [raw = gate.get()] { raw->run(); });
    if (!thread) {
        return std::unexpected(thread.error());
    }
    gate->thread_ = std::move(*thread);
    return gate;
}

HeaderGate::HeaderGate(Ready ready, JudgeHeader judge, std::size_t capacity, int poller, int wake)
    : ready_(std::move(ready)),
      judge_(std::move(judge)),
      poller_(poller),
      wake_(wake),
      room_(capacity) {}

RequestArrival HeaderGate::arrival_of(std::string_view received) const {
    RequestArrival arrival{.header = judge_header(received)};
    if (arrival.header.kind != HeaderVerdict::Kind::Whole) {
        return arrival;
    }
    const auto judged =
        judge_ ? judge_(received.substr(0, arrival.header.size)) : HeaderJudgement{};
    arrival.shows_token = judged.shows_token;
    arrival.body = body_arrival(received, arrival.header.size);
    if (arrival.body == BodyArrival::Waiting && !judged.body_wanted) {
        arrival.body = BodyArrival::Streamed;
    }
    return arrival;
}

HeaderGate::~HeaderGate() {
    close();
    ::close(wake_);
    ::close(poller_);
}

void HeaderGate::admit(int socket, std::string received, bool trusted) {
    const RequestArrival arrival = arrival_of(received);
    if (arrival.complete()) {
        settle(socket, std::move(received), arrival);  // the next request came with the last one
        return;
    }
    {
        std::unique_lock lock(mutex_);
        // The listener's queue holds the ones behind: closing a connection unread would shut
        // out a client as readily as a flood.
        taken_.wait(lock, [this] { return closed_ || arrivals_.size() < kArrivalsAtOnce; });
        if (!closed_) {
            arrivals_.push_back({socket, std::move(received), trusted});
            socket = -1;
        }
    }
    if (socket >= 0) {
        ::close(socket);
        return;
    }
    const std::uint64_t one = 1;
    (void)::write(wake_, &one, sizeof(one));
}

void HeaderGate::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        closed_ = true;
    }
    taken_.notify_all();
    const std::uint64_t one = 1;
    (void)::write(wake_, &one, sizeof(one));
    if (thread_.joinable()) {
        thread_.join();
    }
    for (const int socket : room_.take_all()) {
        ::close(socket);
    }
    for (const auto& arrival : arrivals_) {
        ::close(arrival.socket);
    }
    arrivals_.clear();
}

void HeaderGate::run() {
    epoll_event events[kEventsAtOnce];
    for (;;) {
        const int count = ::epoll_wait(poller_, events, kEventsAtOnce, wait_milliseconds());
        for (int i = 0; i < count; ++i) {
            if (events[i].data.fd != wake_) {
                pull(events[i].data.fd);
                continue;
            }
            std::uint64_t drained = 0;
            (void)::read(wake_, &drained, sizeof(drained));
            std::lock_guard lock(mutex_);
            if (closed_) {
                return;
            }
        }
        take_arrivals();
        expire();
    }
}

void HeaderGate::take_arrivals() {
    std::deque<Arrival> arrived;
    {
        std::lock_guard lock(mutex_);
        arrived.swap(arrivals_);
    }
    taken_.notify_all();
    const auto deadline = Clock::now() + kHeaderDeadline;
    for (auto& [socket, received, trusted] : arrived) {
        if (room_.full()) {
            drop(*room_.first_to_leave());
        }
        epoll_event event{.events = EPOLLIN | EPOLLRDHUP, .data = {.fd = socket}};
        if (::epoll_ctl(poller_, EPOLL_CTL_ADD, socket, &event) != 0) {
            ::close(socket);
            continue;
        }
        const Standing standing = trusted            ? Standing::Trusted
                                  : received.empty() ? Standing::Silent
                                                     : Standing::Stalled;
        room_.add(socket, std::move(received), standing, deadline);
    }
}

void HeaderGate::pull(int socket) {
    WaitingRoom::Waiting* waiting = room_.find(socket);
    if (waiting == nullptr) {
        return;
    }
    std::string& received = waiting->received;
    RequestArrival arrival = arrival_of(received);
    // Reading stops with the header and the body's start: the rest of a larger body stays in
    // the socket until a worker wants it.
    while (!arrival.complete()) {
        const std::size_t had = received.size();
        received.resize(had + kReadChunk);
        const ssize_t got = ::recv(socket, received.data() + had, kReadChunk, MSG_DONTWAIT);
        received.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got > 0) {
            arrival = arrival_of(received);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            drop(socket);  // closed or failed before its request was in
        } else if (!received.empty()) {
            room_.note_partial(socket);
        }
        return;
    }
    (void)::epoll_ctl(poller_, EPOLL_CTL_DEL, socket, nullptr);
    std::string judged = std::move(received);
    room_.remove(socket);
    settle(socket, std::move(judged), arrival);
}

void HeaderGate::settle(int socket, std::string received, const RequestArrival& arrival) {
    if (arrival.header.kind == HeaderVerdict::Kind::Whole) {
        ready_(socket, std::move(received), arrival.shows_token,
               arrival.body == BodyArrival::Streamed);
        return;
    }
    send_refusal(socket, arrival.header.refusal);
    ::close(socket);
}

void HeaderGate::expire() {
    const auto now = Clock::now();
    while (const auto late = room_.first_expired(now)) {
        // An idle connection kept open for another request goes without a word.
        const std::string& received = room_.find(*late)->received;
        if (!received.empty()) {
            const bool header_whole = judge_header(received).kind == HeaderVerdict::Kind::Whole;
            send_refusal(*late, {.status = 408,
                                 .reason = "Request Timeout",
                                 .message = fmt::format("The request {} did not arrive within {} "
                                                        "seconds.",
                                                        header_whole ? "body" : "header",
                                                        kHeaderDeadline.count())});
        }
        drop(*late);
    }
}

int HeaderGate::wait_milliseconds() const {
    auto soonest = Clock::now() + std::chrono::milliseconds(kLongestWaitMs);
    if (const auto deadline = room_.soonest_deadline()) {
        soonest = std::min(soonest, *deadline);
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(soonest - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

void HeaderGate::drop(int socket) {
    (void)::epoll_ctl(poller_, EPOLL_CTL_DEL, socket, nullptr);
    room_.remove(socket);
    ::close(socket);
}

}  // namespace wim_dax::http_api
