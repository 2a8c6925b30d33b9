#include "http_api/request_slots.h"

namespace wim_dax::http_api {
namespace {

thread_local RequestSlots* held_slot = nullptr;

}  // namespace

bool RequestSlots::take_for_this_thread() {
    release_this_thread();
    std::size_t current = in_use_.load();
    do {
        if (current >= limit_) {
            return false;
        }
    } while (!in_use_.compare_exchange_weak(current, current + 1));
    held_slot = this;
    return true;
}

void RequestSlots::release_this_thread() {
    if (held_slot == nullptr) {
        return;
    }
    held_slot->in_use_.fetch_sub(1);
    held_slot = nullptr;
}

}  // namespace wim_dax::http_api
