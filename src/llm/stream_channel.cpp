/*
 * Passes texts between threads through a queue that both ends share, guarded by one mutex. A
 * single condition variable announces every change (new text, new room, an end going away), so
 * each wait tests its own condition again and each change wakes all waiters.
 */
#include "llm/stream_channel.h"

#include <algorithm>

#include "platform/log/log.h"

namespace wim_dax::llm {

StreamSender& StreamSender::operator=(StreamSender&& other) noexcept {
    if (this != &other) {
        // Lets go of the old channel first, so that its receiver learns the sender is gone.
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

StreamSender::~StreamSender() {
    release();
}

void StreamSender::release() {
    if (!state_) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->sender_alive = false;
    }
    // Notifies before the reset, because the condition variable lives in the shared state.
    state_->changed.notify_all();
    state_.reset();
}

bool StreamSender::send(std::string text) const {
    if (!state_) {
        return false;
    }
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(
        lock, [&] { return !state_->receiver_alive || state_->queue.size() < state_->capacity; });
    if (!state_->receiver_alive) {
        return false;
    }
    state_->queue.push_back(std::move(text));
    lock.unlock();
    state_->changed.notify_all();
    return true;
}

StreamReceiver& StreamReceiver::operator=(StreamReceiver&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

StreamReceiver::~StreamReceiver() {
    release();
}

void StreamReceiver::release() {
    if (!state_) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        // Nobody can take these texts any more; a sender waiting for room wakes up and returns
        // false.
        state_->queue.clear();
    }
    state_->changed.notify_all();
    state_.reset();
}

std::optional<std::string> StreamReceiver::receive() {
    if (!state_) {
        return std::nullopt;
    }
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->queue.empty() || !state_->sender_alive; });
    // An empty queue after the wait means the sender is gone; texts queued before that are still
    // delivered first.
    if (state_->queue.empty()) {
        return std::nullopt;
    }
    std::string text = std::move(state_->queue.front());
    state_->queue.pop_front();
    lock.unlock();
    state_->changed.notify_all();
    return text;
}

std::pair<StreamSender, StreamReceiver> make_stream_channel(std::size_t capacity) {
    auto state = std::make_shared<detail::StreamChannelState>();
    // With a capacity of 0, send would wait until the receiver went away.
    state->capacity = std::max<std::size_t>(capacity, 1);
    return {StreamSender(state), StreamReceiver(state)};
}

void send_stream_update(const StreamSender* sender, std::string text) {
    if (sender == nullptr) {
        return;
    }
    if (!sender->send(std::move(text))) {
        log::debug("wim_dax::llm_client",
                   "Chunk receiver dropped before the latest streaming update could be delivered");
    }
}

}  // namespace wim_dax::llm
