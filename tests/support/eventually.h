#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace wim_dax::test {

// Polls `condition` every 10 ms until it holds or `limit` has passed. The default is a hang
// guard for a loaded machine: a state that holds ends the wait at once.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace wim_dax::test
