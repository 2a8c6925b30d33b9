/*
 * Runs posted closures and exit requests one by one, in the order they were queued, on the thread
 * that called run. Other threads touch only the queue and the ended flag, both under the mutex,
 * and wake the loop through the condition variable.
 */
#include "platform/shell/headless_event_loop.h"

#include "platform/threads/main_loop_thread.h"

namespace wim_dax::shell {

std::expected<int, std::string> HeadlessEventLoop::run(StartHook on_start,
                                                       RunEventHandler on_event) {
    threads::mark_main_loop_thread();
    if (auto started = on_start(); !started) {
        std::lock_guard lock(mutex_);
        ended_ = true;
        return std::unexpected(started.error());
    }
    RunEvent ready(RunEventKind::Ready, 0);
    on_event(ready);
    for (;;) {
        Item item = next_item();
        if (item.task) {
            item.task();
            continue;
        }
        RunEvent requested(RunEventKind::ExitRequested, item.exit_code);
        on_event(requested);
        if (requested.exit_prevented()) {
            continue;
        }
        // Declared outside the locked block so that the dropped closures are destroyed after the
        // mutex is released: their destructors may call post, which locks it again.
        std::deque<Item> dropped;
        {
            std::lock_guard lock(mutex_);
            // Set before the Exit event, so that anything its handler posts is refused instead of
            // waiting in a queue nobody reads.
            ended_ = true;
            dropped.swap(queue_);
        }
        RunEvent exit(RunEventKind::Exit, item.exit_code);
        on_event(exit);
        return item.exit_code;
    }
}

HeadlessEventLoop::Item HeadlessEventLoop::next_item() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty(); });
    Item item = std::move(queue_.front());
    queue_.pop_front();
    return item;
}

std::expected<void, std::string> HeadlessEventLoop::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (ended_) {
        return std::unexpected(std::string("The event loop has ended."));
    }
    queue_.push_back({std::move(task), 0});
    changed_.notify_one();
    return {};
}

void HeadlessEventLoop::request_exit(int code) {
    std::lock_guard lock(mutex_);
    if (ended_) {
        return;
    }
    queue_.push_back({{}, code});
    changed_.notify_one();
}

}  // namespace wim_dax::shell
