#pragma once

// The least pace at which a connection's bytes must arrive while a worker waits for them: so
// many bytes in every window of waiting. Only the time spent waiting counts, not the time the
// worker spends elsewhere (waiting for a request slot, say), so a client is judged by what it
// sends: one that sends a large body slower than this is cut off at the end of the window it
// failed, however long its request deadline would still allow.

#include <chrono>
#include <cstddef>

namespace wim_dax::http_api {

inline constexpr std::size_t kMinBodyBytesPerSecond = 16 * 1024;
inline constexpr std::chrono::seconds kBodyPaceWindow{2};

class ReadPace {
public:
    using Clock = std::chrono::steady_clock;

    explicit ReadPace(std::size_t bytes_per_second = kMinBodyBytesPerSecond,
                      Clock::duration window = kBodyPaceWindow);

    void received(std::size_t bytes) { in_window_ += bytes; }
    // Counts time spent waiting for bytes; a window that ends is judged.
    void waited(Clock::duration time);
    Clock::duration left_in_window() const { return window_ - waited_; }
    // False once a window has ended with fewer bytes than the pace asks; stays false.
    bool kept() const { return !failed_; }

private:
    std::size_t bytes_per_window_;
    Clock::duration window_;
    Clock::duration waited_{0};
    std::size_t in_window_ = 0;
    bool failed_ = false;
};

}  // namespace wim_dax::http_api
