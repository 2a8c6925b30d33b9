/*
 * Checks that an object shared between threads is destroyed on the main thread, wherever its last
 * reference is dropped. Released records the destroying thread, Queue plays the main loop, and
 * make_main_thread_owned() links the two through the post function. A release that cannot be
 * posted, or whose task is dropped unrun, waits for release_left_behind() on the main thread.
 */
#include "platform/shell/main_thread_release.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

namespace wim_dax::shell {
namespace {

// Remembers the thread that destroyed it.
struct Released {
    std::thread::id* on;
    explicit Released(std::thread::id* thread) : on(thread) {}
    ~Released() { *on = std::this_thread::get_id(); }
};

// A main loop whose tasks run when the test says so, on the test's thread.
struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool accepting = true;

    PostToMain post() {
        // The closure holds this, so the Queue must stay alive as long as an owner may still post.
        return [this](std::function<void()> task) -> std::expected<void, std::string> {
            std::lock_guard lock(mutex);
            if (!accepting) {
                return std::unexpected(std::string("The event loop has ended."));
            }
            tasks.push_back(std::move(task));
            return {};
        };
    }
    void run_all() {
        // Tasks are swapped out under the lock and run without it, so a task that posts again does
        // not lock the same mutex twice.
        std::deque<std::function<void()>> now;
        {
            std::lock_guard lock(mutex);
            now.swap(tasks);
        }
        for (auto& task : now) {
            task();
        }
    }
};

TEST(MainThreadRelease, TheLastReferenceDroppedOnAWorkerIsReleasedOnTheMainThread) {
    const auto main = std::this_thread::get_id();
    const struct {
        const char* name;
        bool accepting;      // the loop takes the release
        bool dropped_unrun;  // ... but drops it on the worker without running it
    } cases[] = {
        {"the loop runs the release", true, false},
        {"posting fails at shutdown", false, false},
        {"the loop drops the task elsewhere", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Queue queue;
        queue.accepting = c.accepting;
        std::thread::id released_on{};
        auto shared =
            make_main_thread_owned(std::make_unique<Released>(&released_on), queue.post());
        // Moving the reference into the closure makes the worker's the last one.
        std::thread worker([&, held = std::move(shared)]() mutable {
            held.reset();
            if (c.dropped_unrun) {
                std::lock_guard lock(queue.mutex);
                // Destroys the posted task on the worker with the mutex held; a release that tried
                // to post again from here would block.
                queue.tasks.clear();
            }
        });
        worker.join();
        EXPECT_EQ(released_on, std::thread::id{}) << "nothing is released on the worker";
        // In the first case run_all() does the release; in the other two the queue is empty and
        // release_left_behind() does it.
        queue.run_all();
        release_left_behind();
        EXPECT_EQ(released_on, main);
    }
}

TEST(MainThreadRelease, DroppedOnTheMainThreadItIsReleasedAtOnce) {
    Queue queue;
    std::thread::id released_on{};
    auto shared = make_main_thread_owned(std::make_unique<Released>(&released_on), queue.post());
    shared.reset();
    EXPECT_EQ(released_on, std::this_thread::get_id());
    EXPECT_TRUE(queue.tasks.empty());
}

}  // namespace
}  // namespace wim_dax::shell
