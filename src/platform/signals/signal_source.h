#pragma once

// Process signals taken by one thread. The process-level handler only marks a signal pending
// and wakes the waiting thread (no lock, no allocation); the thread does the work. Several
// deliveries of one signal before the thread takes its mark count once.

#include <atomic>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace wim_dax::signals {

class SignalSource {
public:
    // Installs the handler for each of `numbers` (1 to 63). Handlers stay installed for the
    // life of the process; a signal that no open source listens to is then ignored.
    static std::expected<std::shared_ptr<SignalSource>, std::string> create(
        const std::vector<int>& numbers);

    ~SignalSource();
    SignalSource(const SignalSource&) = delete;
    SignalSource& operator=(const SignalSource&) = delete;

    // The signals delivered since the last call, in increasing number, their marks cleared.
    std::vector<int> take_pending();

    // Blocks until a signal is delivered or the source is closed; returns at once when one is
    // already pending.
    void wait();

    // Wakes the waiting thread for good; may be called from any thread, more than once.
    void close();
    bool is_closed() const { return closed_.load(std::memory_order_acquire); }

private:
    explicit SignalSource(std::size_t slot) : slot_(slot) {}

    std::size_t slot_;
    std::atomic<bool> closed_{false};
};

}  // namespace wim_dax::signals
