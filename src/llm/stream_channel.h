#pragma once

// A bounded channel that carries the answer assembled so far from a chat request to whoever
// shows it while it is written.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace wim_dax::llm {

namespace detail {
struct StreamChannelState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> queue;
    std::size_t capacity = 1;
    bool sender_alive = true;
    bool receiver_alive = true;
};
}  // namespace detail

class StreamSender;
class StreamReceiver;
// A channel holding at most `capacity` (at least 1) updates not yet taken.
std::pair<StreamSender, StreamReceiver> make_stream_channel(std::size_t capacity);

class StreamSender {
public:
    StreamSender(StreamSender&&) noexcept = default;
    StreamSender& operator=(StreamSender&&) noexcept;
    ~StreamSender();

    // Waits for room; false, with the text dropped, once the receiver is gone.
    bool send(std::string text) const;

private:
    friend std::pair<StreamSender, StreamReceiver> make_stream_channel(std::size_t);
    explicit StreamSender(std::shared_ptr<detail::StreamChannelState> state)
        : state_(std::move(state)) {}
    void release();
    std::shared_ptr<detail::StreamChannelState> state_;
};

class StreamReceiver {
public:
    StreamReceiver(StreamReceiver&&) noexcept = default;
    StreamReceiver& operator=(StreamReceiver&&) noexcept;
    ~StreamReceiver();

    // The next update; none once the sender is gone and every update was taken.
    std::optional<std::string> receive();

private:
    friend std::pair<StreamSender, StreamReceiver> make_stream_channel(std::size_t);
    explicit StreamReceiver(std::shared_ptr<detail::StreamChannelState> state)
        : state_(std::move(state)) {}
    void release();
    std::shared_ptr<detail::StreamChannelState> state_;
};

// Hands one update over, waiting for room; a receiver that is gone is only logged.
void send_stream_update(const StreamSender* sender, std::string text);

}  // namespace wim_dax::llm
