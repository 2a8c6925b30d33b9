#pragma once

// How many requests are handled at once. A request holds its slot on the thread that serves
// it, from routing until its answer is written.

#include <atomic>
#include <cstddef>
#include <string_view>

namespace wim_dax::http_api {

inline constexpr std::size_t kMaxRequestsAtOnce = 16;
// The answer to a request that finds no slot, or no worker to wait for.
inline constexpr std::string_view kBusyMessage =
    "The local API is busy; try again when a running request has finished.";

class RequestSlots {
public:
    explicit RequestSlots(std::size_t limit = kMaxRequestsAtOnce) : limit_(limit) {}

    // False when every slot is taken; the calling thread then holds none.
    bool take_for_this_thread();
    // Gives back the calling thread's slot, if it holds one.
    void release_this_thread();

private:
    std::size_t limit_;
    std::atomic<std::size_t> in_use_ = 0;
};

}  // namespace wim_dax::http_api
