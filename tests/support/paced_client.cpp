/*
 * Talks to a local server over a raw TCP socket at a set pace and records what comes back and
 * when. The constructor connects on the caller's thread; a worker then sends head, paced text and
 * filler in that order, and goes on reading until the server closes or the destructor stops it.
 * The answer and its delay are shared under the mutex, while the closed, stopping and sent values
 * are atomic. The remaining functions read memory figures from /proc and take raw HTTP answers
 * apart.
 */
#include "support/paced_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string_view>

namespace wim_dax::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFillerBlock = 1 << 20;

// One shared block is sent again and again, so a flood of filler takes 1 MiB of memory whatever
// its size.
const std::string& filler_block() {
    static const std::string block(kFillerBlock, 'x');
    return block;
}

}  // namespace

// The clock starts before connect, so the answer delay includes connecting. When connect fails no
// worker is started and the client counts as closed, which makes heard_within return true at once.
PacedClient::PacedClient(std::uint16_t port, PacedRequest request) : started_(Clock::now()) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        closed_ = true;
        return;
    }
    thread_ = std::thread([this, request = std::move(request)] { run(request); });
}

PacedClient::~PacedClient() {
    // Must be set before the join: the worker looks at it between polls of at most 50 ms. The
    // socket is closed only after the join, so the worker never uses a closed descriptor.
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(socket_);
}

// Takes everything that is ready without blocking. Received bytes are stored before closed_ is
// set, so whoever sees the client closed also finds them in answer().
void PacedClient::read_available() {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(socket_, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got > 0) {
            std::lock_guard lock(mutex_);
            if (!delay_) {
                delay_ =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
            }
            answer_.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // Zero means the server ended its side; EAGAIN and EINTR only mean there is nothing to
        // read now, so the connection stays open.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            closed_ = true;
        }
        return;
    }
}

// Sends `size` bytes in the request's chunks and pace, reading answers in between. False once
// the server closed or the client stops.
bool PacedClient::send_paced(const char* data, std::size_t size, const PacedRequest& request) {
    for (std::size_t offset = 0; offset < size;) {
        // Taken before the chunk is sent, so sending time counts as part of the pace. Ten bytes in
        // chunks of 4 go out as 4, 4 and 2, with the wait after the last chunk too.
        const auto next_chunk = Clock::now() + request.pace;
        // At least one byte per chunk, since a chunk of 0 would never move the offset.
        const std::size_t end = std::min(size, offset + std::max<std::size_t>(request.chunk, 1));
        while (offset < end) {
            if (stopping_ || closed_) {
                return false;
            }
            // Watching for input as well keeps the answer being read while a server that takes no
            // more data holds up the sending.
            pollfd watched{.fd = socket_, .events = POLLIN | POLLOUT, .revents = 0};
            (void)::poll(&watched, 1, 50);
            if ((watched.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                read_available();
            }
            if ((watched.revents & POLLOUT) == 0 || closed_) {
                continue;
            }
            const ssize_t put =
                ::send(socket_, data + offset, end - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put > 0) {
                offset += static_cast<std::size_t>(put);
                sent_ += static_cast<std::size_t>(put);
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                // Picks up what can still be read before the client is marked closed.
                read_available();
                closed_ = true;
                return false;
            }
        }
        while (Clock::now() < next_chunk && !stopping_ && !closed_) {
            pollfd watched{.fd = socket_, .events = POLLIN, .revents = 0};
            if (::poll(&watched, 1, 20) > 0) {
                read_available();
            }
        }
    }
    return true;
}

void PacedClient::run(const PacedRequest& request) {
    // A chunk as large as the head and no pace send it in one go; an empty head skips the loop and
    // counts as sent.
    const PacedRequest at_once{.head = {}, .chunk = request.head.size()};
    bool open = send_paced(request.head.data(), request.head.size(), at_once) &&
                send_paced(request.paced.data(), request.paced.size(), request);
    // Each block is paced on its own, so a chunk ends at the block's end at the latest.
    for (std::size_t left = request.filler; open && left > 0;) {
        const std::size_t n = std::min(left, kFillerBlock);
        open = send_paced(filler_block().data(), n, request);
        left -= n;
    }
    while (!stopping_ && !closed_) {
        pollfd watched{.fd = socket_, .events = POLLIN, .revents = 0};
        if (::poll(&watched, 1, 50) > 0) {
            read_available();
        }
    }
}

bool PacedClient::heard_within(std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (closed_ || answer_delay()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A last look, for an answer that came during the final sleep; with a timeout of zero it is
    // the only one.
    return closed_ || answer_delay().has_value();
}

std::string PacedClient::answer() const {
    std::lock_guard lock(mutex_);
    return answer_;
}

std::optional<std::chrono::milliseconds> PacedClient::answer_delay() const {
    std::lock_guard lock(mutex_);
    return delay_;
}

namespace {

// A size field of /proc/`pid`/status, in bytes.
std::size_t status_bytes(const std::string& pid, std::string_view field) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon check keeps a longer field name with the same beginning from matching. The
        // file gives kB, so "VmRSS: 1234 kB" becomes 1263616 bytes; a missing process or field
        // gives 0.
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            std::istringstream fields(line.substr(field.size() + 1));
            std::size_t kilobytes = 0;
            fields >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

}  // namespace

std::size_t resident_bytes(const std::string& pid) {
    return status_bytes(pid, "VmRSS");
}

std::size_t peak_resident_bytes(const std::string& pid) {
    return status_bytes(pid, "VmHWM");
}

void reset_peak_resident_bytes() {
    // On Linux, writing 5 here sets the peak (VmHWM) back to the current resident size, for this
    // process only.
    std::ofstream("/proc/self/clear_refs") << "5";
}

int raw_status(const std::string& answer) {
    if (!answer.starts_with("HTTP/1.") || answer.size() < 12) {
        return 0;
    }
    // In "HTTP/1.1 200 OK" the code starts at index 9 and is three characters long, hence the
    // minimum of 12 above. Characters that are no number make stoi throw.
    return std::stoi(answer.substr(9, 3));
}

std::string raw_body(const std::string& answer) {
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

}  // namespace wim_dax::test
