/*
 * Passes text between two threads through a mutex-guarded queue that both ends share; one
 * condition variable serves both waits, for room and for a chunk.
 */
#include "actions/chunk_channel.h"

namespace wim_dax::actions {

ChunkSender& ChunkSender::operator=(ChunkSender&& other) noexcept {
    if (this != &other) {
        // The old channel must be closed before its state is replaced, or its receiver would wait
        // forever.
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

void ChunkSender::send(std::string chunk) {
    if (!state_) {
        return;
    }
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->chunks.size() < kChunkChannelCapacity; });
    state_->chunks.push_back(std::move(chunk));
    state_->changed.notify_all();
}

void ChunkSender::close() {
    if (!state_) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->sender_alive = false;
    }
    state_->changed.notify_all();
    state_.reset();
}

std::optional<std::string> ChunkReceiver::receive() {
    std::unique_lock lock(state_->mutex);
    // Queued chunks come before the end: with two left at closing, two calls return them and the
    // third returns none.
    state_->changed.wait(lock, [&] { return !state_->chunks.empty() || !state_->sender_alive; });
    if (state_->chunks.empty()) {
        return std::nullopt;
    }
    std::string chunk = std::move(state_->chunks.front());
    state_->chunks.pop_front();
    state_->changed.notify_all();
    return chunk;
}

std::pair<ChunkSender, ChunkReceiver> make_chunk_channel() {
    auto state = std::make_shared<detail::ChunkChannelState>();
    return {ChunkSender(state), ChunkReceiver(state)};
}

}  // namespace wim_dax::actions
