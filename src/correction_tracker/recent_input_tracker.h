#pragma once

// When the user last pressed Return without Shift and last deleted or cut text, as a listener
// over the desktop's keys records it. Which keys were typed is never kept.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/keyboard/key_input.h"
#include "platform/threads/thread.h"

namespace wim_dax::correction_tracker {

using MonotonicInstant = std::chrono::steady_clock::time_point;

struct RecentInputState {
    std::mutex enter_mutex;
    std::optional<MonotonicInstant> last_enter_at;
    std::mutex delete_mutex;
    std::optional<MonotonicInstant> last_delete_at;
};

// The two instants as the field monitor reads them.
class RecentInputs {
public:
    virtual ~RecentInputs() = default;
    virtual std::optional<MonotonicInstant> last_enter_at() const = 0;
    virtual std::optional<MonotonicInstant> last_delete_at() const = 0;
};

class RecentInputTracker final : public RecentInputs {
public:
    explicit RecentInputTracker(std::shared_ptr<platform::keyboard::KeyInputBackend> keys);
    ~RecentInputTracker() override;
    RecentInputTracker(const RecentInputTracker&) = delete;
    RecentInputTracker& operator=(const RecentInputTracker&) = delete;

    // Starts the listener unless one runs; a start that failed is tried again. Any thread.
    void start();

    std::optional<MonotonicInstant> last_enter_at() const override;
    std::optional<MonotonicInstant> last_delete_at() const override;
    // Whether a listener runs or is starting.
    bool started() const { return started_->load(); }

private:
    std::shared_ptr<platform::keyboard::KeyInputBackend> keys_;
    std::shared_ptr<RecentInputState> state_ = std::make_shared<RecentInputState>();
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> started_ = std::make_shared<std::atomic<bool>>(false);
    std::mutex handle_mutex_;
    threads::Thread listener_;
};

}  // namespace wim_dax::correction_tracker
