#pragma once

// Waiting, with a generous limit, for a port or a process to change.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "stt/servers/sidecar_processes.h"

namespace wim_dax::test {

using namespace std::chrono_literals;

// Waits until the port has a listener, or the time is up.
inline bool wait_for_listener(std::uint16_t port, std::chrono::milliseconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (!stt::servers::list_port_listeners(port).empty()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

inline bool wait_for_no_listener(std::uint16_t port, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (stt::servers::list_port_listeners(port).empty()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The process is gone and reaped: a zombie would still count.
inline bool wait_until_gone(pid_t pid, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (::kill(pid, 0) != 0) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

}  // namespace wim_dax::test
