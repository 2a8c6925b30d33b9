#pragma once

// One thread of our own that runs the jobs posted to it in arrival order, one at a time, so a
// slow job holds back the jobs after it but never the windows' main loop.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/threads/channel.h"
#include "platform/threads/thread.h"

namespace wim_dax::command_frame::router {

class DeliveringThread {
public:
    // A thread that cannot be started leaves every post failing.
    explicit DeliveringThread(std::string name);
    // Runs what was posted, then ends.
    ~DeliveringThread();
    DeliveringThread(const DeliveringThread&) = delete;
    DeliveringThread& operator=(const DeliveringThread&) = delete;

    // False, with the job dropped, when the thread is not running.
    bool post(std::function<void()> job);

private:
    threads::Sender<std::function<void()>> jobs_;
    std::shared_ptr<std::atomic<std::thread::id>> worker_ =
        std::make_shared<std::atomic<std::thread::id>>();
    threads::Thread thread_;
    bool running_ = false;
};

}  // namespace wim_dax::command_frame::router
