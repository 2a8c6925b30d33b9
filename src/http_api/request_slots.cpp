/*
 * Counts the running requests under a mutex and remembers in a thread-local pointer whose count
 * the current thread must give back.
 */
#include "http_api/request_slots.h"

namespace wim_dax::http_api {
namespace {

thread_local RequestSlots* held_slot = nullptr;

}  // namespace

bool RequestSlots::take_for_this_thread() {
    release_this_thread();
    std::unique_lock lock(mutex_);
    // The wait also ends on closing, so `closed_` is tested again: a closed limiter refuses even
    // when slots are free.
    if (!released_.wait_for(lock, patience_, [this] { return closed_ || in_use_ < limit_; }) ||
        closed_) {
        return false;
    }
    ++in_use_;
    held_slot = this;
    return true;
}

void RequestSlots::release_this_thread() {
    if (held_slot == nullptr) {
        return;
    }
    {
        std::lock_guard lock(held_slot->mutex_);
        --held_slot->in_use_;
    }
    held_slot->released_.notify_one();
    held_slot = nullptr;
}

void RequestSlots::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    released_.notify_all();
}

}  // namespace wim_dax::http_api
