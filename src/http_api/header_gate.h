#pragma once

// Holds each connection on one thread until its request header has arrived whole, so that a
// worker is taken only by a request that can be answered at once: a client that sends its
// header a byte at a time keeps nobody waiting. A header is judged as the library will read it
// (see `judge_header`); it has a deadline for the whole of it, and one that misses it, or that
// is refused, closes its connection.

#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "http_api/header_frame.h"
#include "platform/threads/thread.h"

namespace wim_dax::http_api {

inline constexpr std::chrono::seconds kHeaderDeadline{10};
inline constexpr std::size_t kMaxWaitingConnections = 512;

class HeaderGate {
public:
    // Gets a connection whose header is whole, with every byte received so far.
    using Ready = std::function<void(int socket, std::string received)>;

    static std::expected<std::unique_ptr<HeaderGate>, std::string> open(Ready ready);
    ~HeaderGate();
    HeaderGate(const HeaderGate&) = delete;
    HeaderGate& operator=(const HeaderGate&) = delete;

    // Takes over `socket`; `received` is what was already read from it.
    void admit(int socket, std::string received);
    // Closes every connection still waiting; a later admit closes its socket at once.
    void close();

private:
    struct Waiting {
        std::string received;
        std::chrono::steady_clock::time_point deadline;
    };

    HeaderGate(Ready ready, int poller, int wake);
    void run();
    void take_arrivals();
    void pull(int socket);
    // A whole header goes to a worker; a refused one gets its answer and is closed.
    void settle(int socket, std::string received, const HeaderVerdict& verdict);
    void expire();
    int wait_milliseconds() const;
    void drop(int socket);

    Ready ready_;
    int poller_;
    int wake_;
    std::mutex mutex_;
    std::deque<std::pair<int, std::string>> arrivals_;
    bool closed_ = false;
    std::unordered_map<int, Waiting> waiting_;  // the gate's thread only
    threads::Thread thread_;
};

}  // namespace wim_dax::http_api
