#pragma once

// The bounded channel through which a provider client hands over generated text as it
// streams: one sender, one receiver, room for 256 chunks.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace wim_dax::actions {

inline constexpr std::size_t kChunkChannelCapacity = 256;

namespace detail {
struct ChunkChannelState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> chunks;
    bool sender_alive = true;
};
}  // namespace detail

// Dropping the sender closes the channel.
class ChunkSender {
public:
    explicit ChunkSender(std::shared_ptr<detail::ChunkChannelState> state)
        : state_(std::move(state)) {}
    ChunkSender(ChunkSender&&) noexcept = default;
    ChunkSender& operator=(ChunkSender&& other) noexcept;
    ChunkSender(const ChunkSender&) = delete;
    ChunkSender& operator=(const ChunkSender&) = delete;
    ~ChunkSender() { close(); }

    // Waits while the channel is full.
    void send(std::string chunk);

private:
    void close();
    std::shared_ptr<detail::ChunkChannelState> state_;
};

class ChunkReceiver {
public:
    explicit ChunkReceiver(std::shared_ptr<detail::ChunkChannelState> state)
        : state_(std::move(state)) {}
    // The next chunk; none once the sender is gone and every chunk was received.
    std::optional<std::string> receive();

private:
    std::shared_ptr<detail::ChunkChannelState> state_;
};

std::pair<ChunkSender, ChunkReceiver> make_chunk_channel();

}  // namespace wim_dax::actions
