#pragma once

// How many requests are handled at once. A request holds its slot on the thread that serves
// it, from routing until its answer is written; one that finds every slot taken waits a
// bounded time for one to be given back before it is refused.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>

namespace wim_dax::http_api {

inline constexpr std::size_t kMaxRequestsAtOnce = 16;
// How long a request waits for a slot.
inline constexpr std::chrono::seconds kSlotPatience{5};
// The answer to a request that finds no slot, or no worker to wait for.
inline constexpr std::string_view kBusyMessage =
    "The local API is busy; try again when a running request has finished.";

class RequestSlots {
public:
    explicit RequestSlots(std::size_t limit = kMaxRequestsAtOnce,
                          std::chrono::milliseconds patience = kSlotPatience)
        : limit_(limit), patience_(patience) {}

    // False when no slot was given back within the patience; the calling thread then holds
    // none.
    bool take_for_this_thread();
    // Gives back the calling thread's slot, if it holds one.
    void release_this_thread();
    // The server stops: whoever waits for a slot, or comes to wait, is refused at once.
    void close();

private:
    std::size_t limit_;
    std::chrono::milliseconds patience_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::size_t in_use_ = 0;
    bool closed_ = false;
};

}  // namespace wim_dax::http_api
