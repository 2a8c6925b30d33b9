/*
 * Implements the manager's clock on the standard library: steady time for deadlines, system time
 * for Unix milliseconds, and real sleeps and waits.
 */
#include "stt/manager_clock.h"

#include <thread>

namespace wim_dax::stt {
namespace {

class SystemClock final : public ManagerClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    std::optional<std::uint64_t> unix_ms() const override {
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        // A clock set before 1970 counts below zero, and the cast to unsigned would turn that into
        // a huge number.
        if (since_epoch.count() < 0) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
    }

    void sleep_for(std::chrono::nanoseconds duration) const override {
        std::this_thread::sleep_for(duration);
    }

    // The caller must hold the lock; it is released during the wait and held again on return.
    void wait_until(std::condition_variable& ready, std::unique_lock<std::mutex>& lock,
                    TimePoint deadline) const override {
        ready.wait_until(lock, deadline);
    }
};

}  // namespace

std::shared_ptr<ManagerClock> system_manager_clock() {
    return std::make_shared<SystemClock>();
}

}  // namespace wim_dax::stt
