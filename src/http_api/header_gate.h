#pragma once

// Holds each connection on one thread until its request header has arrived whole, and with it
// the first few KiB of its body (see `body_arrival`), so that a worker is taken only by a
// request that can be answered at once, or whose body is larger than that: a client that
// sends its header or body a byte at a time keeps nobody waiting. A header is judged as the
// library will read it (see `judge_header`); the header and the body's start have one deadline,
// and a connection that misses it, or whose header is refused, is closed. When every place is
// taken, a newcomer takes the place of the connection that has the least claim to it (see
// `WaitingRoom`); newcomers faster than the gate takes them wait in the listener's queue,
// unread connections are never dropped.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "http_api/body_arrival.h"
#include "http_api/header_frame.h"
#include "http_api/waiting_room.h"
#include "platform/threads/thread.h"

namespace wim_dax::http_api {

// For the header and the first bytes of the body, from the connection's arrival at the gate.
inline constexpr std::chrono::seconds kHeaderDeadline{10};
// The most connections that wait at once, whatever the descriptor limit allows.
inline constexpr std::size_t kMaxWaitingConnections = 4096;

// Half the descriptors the process may open, within 64 and kMaxWaitingConnections: the rest
// stay for the connections being served and the program's own files.
std::size_t waiting_connection_capacity();

// What the gate has of a request: its header's verdict and, once it is whole, its body's.
struct RequestArrival {
    HeaderVerdict header;
    BodyArrival body = BodyArrival::Waiting;
    bool shows_token = false;

    bool complete() const {
        return header.kind == HeaderVerdict::Kind::Refused ||
               (header.kind == HeaderVerdict::Kind::Whole && body != BodyArrival::Waiting);
    }
};

class HeaderGate {
public:
    // Gets a connection whose header is whole, with every byte received so far, whether that
    // header shows the token, and whether the rest of its body is still to be read.
    using Ready =
        std::function<void(int socket, std::string received, bool shows_token, bool streamed)>;
    // What the server makes of a whole header: whether it shows the token, and whether the
    // request would go on to have its body read (one refused from its header is handed over
    // at once, to be refused without waiting for a body). Called on the gate's thread, so it
    // must not wait.
    struct HeaderJudgement {
        bool shows_token = false;
        bool body_wanted = false;
    };
    using JudgeHeader = std::function<HeaderJudgement(std::string_view header)>;

    static std::expected<std::unique_ptr<HeaderGate>, std::string> open(
        Ready ready, JudgeHeader judge, std::size_t capacity = waiting_connection_capacity());
    ~HeaderGate();
    HeaderGate(const HeaderGate&) = delete;
    HeaderGate& operator=(const HeaderGate&) = delete;

    // Takes over `socket`; `received` is what was already read from it, and `trusted` says
    // that its last request showed the token. Waits while the gate's thread has not yet
    // taken a few dozen connections admitted before.
    void admit(int socket, std::string received, bool trusted = false);
    // Closes every connection still waiting; a later admit closes its socket at once.
    void close();

private:
    struct Arrival {
        int socket;
        std::string received;
        bool trusted;
    };

    HeaderGate(Ready ready, JudgeHeader judge, std::size_t capacity, int poller, int wake);
    // What has arrived of the request in `received`, judged by the server once its header is
    // whole.
    RequestArrival arrival_of(std::string_view received) const;
    void run();
    void take_arrivals();
    void pull(int socket);
    // A whole header goes to a worker; a refused one gets its answer and is closed.
    void settle(int socket, std::string received, const RequestArrival& arrival);
    void expire();
    int wait_milliseconds() const;
    void drop(int socket);

    Ready ready_;
    JudgeHeader judge_;
    int poller_;
    int wake_;
    std::mutex mutex_;
    std::condition_variable taken_;
    std::deque<Arrival> arrivals_;
    bool closed_ = false;
    WaitingRoom room_;  // the gate's thread only
    threads::Thread thread_;
};

}  // namespace wim_dax::http_api
