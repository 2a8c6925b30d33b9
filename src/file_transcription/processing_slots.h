#pragma once

// A counting semaphore whose waiters get free permits first come, first served, and which can
// be closed: waiting and later acquires then fail.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <string>

namespace wim_dax::file_transcription {

class ProcessingSlots {
public:
    explicit ProcessingSlots(std::size_t permits) : free_(permits) {}

    // Blocks until a permit is this caller's; fails with "semaphore closed" once closed.
    std::expected<void, std::string> acquire();
    void release();
    void close();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t free_;
    std::deque<std::uint64_t> queue_;  // tickets of the waiters, oldest first
    std::uint64_t next_ticket_ = 0;
    bool closed_ = false;
};

}  // namespace wim_dax::file_transcription
