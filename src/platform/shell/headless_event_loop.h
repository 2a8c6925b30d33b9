#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/shell/event_loop.h"

namespace wim_dax::shell {

// The event loop without a desktop: a queue of closures and exit requests on the thread that
// calls run.
class HeadlessEventLoop final : public EventLoop {
public:
    std::expected<int, std::string> run(StartHook on_start, RunEventHandler on_event) override;
    std::expected<void, std::string> post(std::function<void()> task) override;
    void request_exit(int code) override;

private:
    struct Item {
        std::function<void()> task;  // empty for an exit request
        int exit_code = 0;
    };

    Item next_item();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool ended_ = false;
};

}  // namespace wim_dax::shell
