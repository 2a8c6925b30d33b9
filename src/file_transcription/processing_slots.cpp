/*
 * Queues callers by ticket and wakes every waiter on each change, because only the one at the
 * front may take a permit.
 */
#include "file_transcription/processing_slots.h"

#include <algorithm>

namespace wim_dax::file_transcription {

std::expected<void, std::string> ProcessingSlots::acquire() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    queue_.push_back(ticket);
    changed_.wait(lock, [&] { return closed_ || (free_ > 0 && queue_.front() == ticket); });
    if (closed_) {
        // A closed queue fails its waiters in any order, so the ticket may be anywhere in it.
        queue_.erase(std::ranges::find(queue_, ticket));
        return std::unexpected(std::string("semaphore closed"));
    }
    queue_.pop_front();
    --free_;
    // The next ticket is now at the front, and another permit may already be free for it.
    changed_.notify_all();
    return {};
}

void ProcessingSlots::release() {
    {
        std::lock_guard lock(mutex_);
        ++free_;
    }
    changed_.notify_all();
}

void ProcessingSlots::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

}  // namespace wim_dax::file_transcription
