#include "command_frame/router/delivering_thread.h"

#include "platform/log/log.h"

namespace wim_dax::command_frame::router {

DeliveringThread::DeliveringThread(std::string name) {
    auto [sender, receiver] = threads::make_channel<std::function<void()>>();
    auto started = threads::spawn(
        {.name = name},
        [receiver = std::make_shared<decltype(receiver)>(std::move(receiver)), worker = worker_] {
            worker->store(std::this_thread::get_id());
            while (auto job = receiver->recv()) {
                (*job)();
            }
        });
    if (!started) {
        log::error("bridge", "The thread {} could not be started: {}", name, started.error());
        return;
    }
    jobs_ = std::move(sender);
    thread_ = std::move(*started);
    running_ = true;
}

DeliveringThread::~DeliveringThread() {
    // The last sender gone, the thread sees the channel closed once it has run the queue.
    jobs_ = {};
    if (!running_) {
        return;
    }
    // A job that drops the last owner must not wait for its own thread.
    if (worker_->load() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

bool DeliveringThread::post(std::function<void()> job) {
    return running_ && jobs_.send(std::move(job));
}

}  // namespace wim_dax::command_frame::router
