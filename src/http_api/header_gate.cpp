#include "http_api/header_gate.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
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

std::string system_error_text(int code) {
    return std::error_code(code, std::system_category()).message();
}

}  // namespace

std::expected<std::unique_ptr<HeaderGate>, std::string> HeaderGate::open(Ready ready) {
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
    std::unique_ptr<HeaderGate> gate(new HeaderGate(std::move(ready), poller, wake));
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

HeaderGate::HeaderGate(Ready ready, int poller, int wake)
    : ready_(std::move(ready)), poller_(poller), wake_(wake) {}

HeaderGate::~HeaderGate() {
    close();
    ::close(wake_);
    ::close(poller_);
}

void HeaderGate::admit(int socket, std::string received) {
    const HeaderVerdict verdict = judge_header(received);
    bool closed = false;
    int crowded_out = -1;
    {
        std::lock_guard lock(mutex_);
        closed = closed_;
        if (!closed && verdict.kind == HeaderVerdict::Kind::Partial) {
            // Arrivals faster than the gate takes them are bounded as the waiting are.
            if (arrivals_.size() >= kMaxWaitingConnections) {
                crowded_out = arrivals_.front().first;
                arrivals_.pop_front();
            }
            arrivals_.emplace_back(socket, std::move(received));
        }
    }
    if (crowded_out >= 0) {
        ::close(crowded_out);
    }
    if (closed) {
        ::close(socket);
    } else if (verdict.kind != HeaderVerdict::Kind::Partial) {
        settle(socket, std::move(received), verdict);  // the next request came with the last one
    } else {
        const std::uint64_t one = 1;
        (void)::write(wake_, &one, sizeof(one));
    }
}

void HeaderGate::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        closed_ = true;
    }
    const std::uint64_t one = 1;
    (void)::write(wake_, &one, sizeof(one));
    if (thread_.joinable()) {
        thread_.join();
    }
    for (const auto& [socket, waiting] : waiting_) {
        ::close(socket);
    }
    waiting_.clear();
    for (const auto& [socket, received] : arrivals_) {
        ::close(socket);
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
    std::deque<std::pair<int, std::string>> arrived;
    {
        std::lock_guard lock(mutex_);
        arrived.swap(arrivals_);
    }
    const auto deadline = Clock::now() + kHeaderDeadline;
    for (auto& [socket, received] : arrived) {
        // When full, the one that has waited longest makes room: a new client whose header
        // comes at once is not shut out by slow ones.
        if (waiting_.size() >= kMaxWaitingConnections) {
            drop(std::ranges::min_element(waiting_, {}, [](const auto& entry) {
                     return entry.second.deadline;
                 })->first);
        }
        epoll_event event{.events = EPOLLIN | EPOLLRDHUP, .data = {.fd = socket}};
        if (::epoll_ctl(poller_, EPOLL_CTL_ADD, socket, &event) != 0) {
            ::close(socket);
            continue;
        }
        waiting_[socket] = Waiting{.received = std::move(received), .deadline = deadline};
    }
}

void HeaderGate::pull(int socket) {
    const auto found = waiting_.find(socket);
    if (found == waiting_.end()) {
        return;
    }
    std::string& received = found->second.received;
    HeaderVerdict verdict = judge_header(received);
    // Reading stops with the header: the body stays in the socket until a worker wants it.
    while (verdict.kind == HeaderVerdict::Kind::Partial) {
        const std::size_t had = received.size();
        received.resize(had + kReadChunk);
        const ssize_t got = ::recv(socket, received.data() + had, kReadChunk, MSG_DONTWAIT);
        received.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got > 0) {
            verdict = judge_header(received);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            drop(socket);  // closed or failed before its header was whole
        }
        return;
    }
    (void)::epoll_ctl(poller_, EPOLL_CTL_DEL, socket, nullptr);
    std::string judged = std::move(received);
    waiting_.erase(found);
    settle(socket, std::move(judged), verdict);
}

void HeaderGate::settle(int socket, std::string received, const HeaderVerdict& verdict) {
    if (verdict.kind == HeaderVerdict::Kind::Whole) {
        ready_(socket, std::move(received));
        return;
    }
    send_refusal(socket, verdict.refusal);
    ::close(socket);
}

void HeaderGate::expire() {
    const auto now = Clock::now();
    std::vector<int> late;
    for (const auto& [socket, waiting] : waiting_) {
        if (waiting.deadline <= now) {
            late.push_back(socket);
        }
    }
    for (const int socket : late) {
        // An idle connection kept open for another request goes without a word.
        if (!waiting_[socket].received.empty()) {
            send_refusal(socket, {.status = 408,
                                  .reason = "Request Timeout",
                                  .message = fmt::format(
                                      "The request header did not arrive within {} seconds.",
                                      kHeaderDeadline.count())});
        }
        drop(socket);
    }
}

int HeaderGate::wait_milliseconds() const {
    auto soonest = Clock::now() + std::chrono::milliseconds(kLongestWaitMs);
    for (const auto& [socket, waiting] : waiting_) {
        soonest = std::min(soonest, waiting.deadline);
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(soonest - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

void HeaderGate::drop(int socket) {
    (void)::epoll_ctl(poller_, EPOLL_CTL_DEL, socket, nullptr);
    ::close(socket);
    waiting_.erase(socket);
}

}  // namespace wim_dax::http_api
