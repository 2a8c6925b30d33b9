#pragma once

// A first-in-first-out channel between threads, unbounded or holding at most a given number of
// values. Any number of senders share one receiver; the receiver sees the channel closed once
// every sender is gone and the queue is empty. A send never waits: it fails once the receiver is
// gone or a bounded channel is full.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace wim_dax::threads {

enum class RecvError { Empty, Closed };

namespace detail {

// The values in order. A bounded queue makes its places once, so that a send never allocates
// (the meeting capture sends from the sound server's thread).
template <typename T>
class ChannelQueue {
public:
    explicit ChannelQueue(std::size_t capacity = 0) : slots_(capacity) {}

    bool empty() const { return bounded() ? count_ == 0 : list_.empty(); }
    bool full() const { return bounded() && count_ == slots_.size(); }
    void push(T value) {
        if (!bounded()) {
            list_.push_back(std::move(value));
            return;
        }
        slots_[(head_ + count_) % slots_.size()].emplace(std::move(value));
        ++count_;
    }
    // The queue is not empty.
    T pop() {
        if (!bounded()) {
            T value = std::move(list_.front());
            list_.pop_front();
            return value;
        }
        auto& slot = slots_[head_];
        T value = std::move(*slot);
        slot.reset();
        head_ = (head_ + 1) % slots_.size();
        --count_;
        return value;
    }

private:
    bool bounded() const { return !slots_.empty(); }

    std::vector<std::optional<T>> slots_;  // bounded: a ring
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::deque<T> list_;  // unbounded
};

template <typename T>
struct ChannelState {
    explicit ChannelState(std::size_t capacity) : queue(capacity) {}

    std::mutex mutex;
    std::condition_variable ready;
    ChannelQueue<T> queue;
    std::size_t senders = 1;
    bool receiver_alive = true;
};

}  // namespace detail

template <typename T>
class Sender;
template <typename T>
class Receiver;
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel();
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_bounded_channel(std::size_t capacity);

template <typename T>
class Sender {
public:
    Sender() = default;
    Sender(const Sender& other) : state_(other.state_) { add_sender(); }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            release();
            state_ = other.state_;
            add_sender();
        }
        return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { release(); }

    // False, with the value dropped, when the receiver is gone, the channel is full or this
    // sender is empty.
    bool send(T value) const {
        if (!state_) {
            return false;
        }
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive || state_->queue.full()) {
                return false;
            }
            state_->queue.push(std::move(value));
        }
        state_->ready.notify_one();
        return true;
    }

private:
    friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();
    friend std::pair<Sender<T>, Receiver<T>> make_bounded_channel<T>(std::size_t);
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    void add_sender() {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    void release() {
        if (!state_) {
            return;
        }
        {
            std::lock_guard lock(state_->mutex);
            --state_->senders;
        }
        state_->ready.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
class Receiver {
public:
    Receiver() = default;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    std::expected<T, RecvError> try_recv() { return recv_until(std::nullopt); }

    // Empty means the time ran out.
    std::expected<T, RecvError> recv_timeout(std::chrono::milliseconds timeout) {
        return recv_until(std::chrono::steady_clock::now() + timeout);
    }

    // Waits without a time limit; nothing once the channel is closed.
    std::optional<T> recv() {
        if (!state_) {
            return std::nullopt;
        }
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return pop(lock);
    }

private:
    friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();
    friend std::pair<Sender<T>, Receiver<T>> make_bounded_channel<T>(std::size_t);
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    using Deadline = std::optional<std::chrono::steady_clock::time_point>;

    std::expected<T, RecvError> recv_until(Deadline deadline) {
        if (!state_) {
            return std::unexpected(RecvError::Closed);
        }
        std::unique_lock lock(state_->mutex);
        const auto has_news = [&] { return !state_->queue.empty() || state_->senders == 0; };
        if (deadline) {
            state_->ready.wait_until(lock, *deadline, has_news);
        }
        if (auto value = pop(lock)) {
            return std::move(*value);
        }
        return std::unexpected(state_->senders == 0 ? RecvError::Closed : RecvError::Empty);
    }

    std::optional<T> pop(std::unique_lock<std::mutex>&) {
        if (state_->queue.empty()) {
            return std::nullopt;
        }
        return state_->queue.pop();
    }

    void release() {
        if (!state_) {
            return;
        }
        detail::ChannelQueue<T> dropped;  // destroyed after the lock
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            std::swap(dropped, state_->queue);
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

// `capacity` of 0 is unbounded.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_bounded_channel(std::size_t capacity) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    return make_bounded_channel<T>(0);
}

}  // namespace wim_dax::threads
