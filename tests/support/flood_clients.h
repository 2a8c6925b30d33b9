#pragma once

// Hostile local clients by the thousand, for tests of a server on 127.0.0.1: each socket
// connects, sends what it is given, and either waits for the server to close it, trickles a
// byte at a time, or goes on sending without ever reading; a closed one connects again. Their
// threads stop when the object goes, after `lifetime` at the latest, or after `max_connects`
// connections each.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace wim_dax::test {

struct FloodSpec {
    std::size_t sockets = 0;  // across all threads
    std::size_t threads = 1;
    std::string on_connect;     // sent once connected ("" sends nothing)
    bool keep_sending = false;  // sends `on_connect` again whenever the socket can take it
    // Once `on_connect` is sent, one more byte this often, as a body trickled (0: never).
    std::chrono::milliseconds trickle{0};
    // Socket buffers of a few KiB, so that a server whose answers go unread soon finds
    // them full, and soon stops being read itself.
    bool small_buffers = false;
    std::chrono::seconds lifetime{120};
    std::size_t max_connects = 1'000'000;  // per thread
};

class FloodClients {
public:
    FloodClients(std::uint16_t port, FloodSpec spec);
    ~FloodClients();
    FloodClients(const FloodClients&) = delete;
    FloodClients& operator=(const FloodClients&) = delete;

    // Connections made so far, reconnections included.
    std::size_t connects() const { return connects_.load(); }
    // Connections that have sent their first bytes.
    std::size_t sending() const { return sending_.load(); }
    // Connections that found the server no longer taking what they send.
    std::size_t stalled() const { return stalled_.load(); }

private:
    void run(std::size_t sockets);

    std::uint16_t port_;
    FloodSpec spec_;
    std::atomic<bool> stop_ = false;
    std::atomic<std::size_t> connects_ = 0;
    std::atomic<std::size_t> sending_ = 0;
    std::atomic<std::size_t> stalled_ = 0;
    std::vector<std::thread> threads_;
};

// Raises this process's soft limit of open descriptors to its hard limit (children inherit
// it); the soft limit after.
std::size_t raise_descriptor_limit();

}  // namespace wim_dax::test
