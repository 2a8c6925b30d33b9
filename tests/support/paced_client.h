#pragma once

// A client of a local server that sends at its own pace: a request head at once, then the
// rest a chunk at a time, while it reads whatever the server answers. Slow headers, trickled
// bodies and floods of body bytes are all made with it. Each runs on its own thread until
// the server closes, everything is sent and answered, or the client is destroyed.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace wim_dax::test {

struct PacedRequest {
    std::string head;        // sent at once
    std::string paced;       // then sent `chunk` bytes at a time...
    std::size_t filler = 0;  // ...followed by this many bytes of 'x'
    std::size_t chunk = 1;
    std::chrono::milliseconds pace{0};  // between two chunks
};

class PacedClient {
public:
    PacedClient(std::uint16_t port, PacedRequest request);
    ~PacedClient();
    PacedClient(const PacedClient&) = delete;
    PacedClient& operator=(const PacedClient&) = delete;

    // Waits until the server has sent something or closed; false when `timeout` passed first.
    bool heard_within(std::chrono::milliseconds timeout) const;
    // Everything the server sent so far.
    std::string answer() const;
    // The time from connecting to the first byte of the answer, once there is one.
    std::optional<std::chrono::milliseconds> answer_delay() const;
    // Whether the server closed (or reset) the connection.
    bool closed() const { return closed_; }
    // How many bytes after the head the server took.
    std::size_t sent() const { return sent_; }

private:
    void run(const PacedRequest& request);
    bool send_paced(const char* data, std::size_t size, const PacedRequest& request);
    void read_available();

    int socket_ = -1;
    std::chrono::steady_clock::time_point started_;
    mutable std::mutex mutex_;
    std::string answer_;
    std::optional<std::chrono::milliseconds> delay_;
    std::atomic<bool> closed_ = false;
    std::atomic<bool> stopping_ = false;
    std::atomic<std::size_t> sent_ = 0;
    std::thread thread_;
};

// The resident memory of process `pid` ("self": this one), from /proc, in bytes.
std::size_t resident_bytes(const std::string& pid = "self");
// The status code of a raw answer; 0 when there is none.
int raw_status(const std::string& answer);
// The body of a raw answer (after the blank line).
std::string raw_body(const std::string& answer);

// The highest resident memory of process `pid` since it started or since the last reset.
std::size_t peak_resident_bytes(const std::string& pid = "self");
void reset_peak_resident_bytes();

}  // namespace wim_dax::test
