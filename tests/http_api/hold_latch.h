#pragma once

// A gate that work passes on its way: open until held, then shut until released, one pass or
// all at once. It counts who came and who went through, for tests that hold speech mid-way.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace wim_dax::http_api::test {

class HoldLatch {
public:
    // Blocks while held and no pass is left.
    void pass() {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_ || passes_ > 0; });
        if (held_) {
            --passes_;
        }
        ++left_;
        changed_.notify_all();
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release_one() {
        std::lock_guard lock(mutex_);
        ++passes_;
        changed_.notify_all();
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // True once `count` have reached the gate.
    bool wait_for_entered(std::size_t count,
                          std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return entered_ >= count; });
    }
    std::size_t left() {
        std::lock_guard lock(mutex_);
        return left_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::size_t passes_ = 0;
    std::size_t entered_ = 0;
    std::size_t left_ = 0;
};

}  // namespace wim_dax::http_api::test
