#include "http_api/worker_pool.h"

#include "platform/log/log.h"

namespace wim_dax::http_api {

WorkerPool::WorkerPool(std::size_t threads, std::size_t queue_limit, std::size_t others_at_once)
    : queue_limit_(queue_limit), others_at_once_(others_at_once == 0 ? threads : others_at_once) {
    for (std::size_t i = 0; i < threads; ++i) {
        auto thread = threads::spawn({.name = "http-api-worker"}, [this] { work(); });
        if (!thread) {
            log::warn("http_api", "http_api: a worker thread could not start: {}", thread.error());
            continue;
        }
        threads_.push_back(std::move(*thread));
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

bool WorkerPool::try_enqueue(std::function<void()> task, Lane lane) {
    {
        std::lock_guard lock(mutex_);
        auto& queue = lane == Lane::TokenHolder ? token_holders_ : others_;
        if (queue.size() >= queue_limit_) {
            return false;
        }
        queue.push_back(std::move(task));
    }
    ready_.notify_one();
    return true;
}

bool WorkerPool::take_next(std::function<void()>& task, bool& other) {
    if (!token_holders_.empty()) {
        task = std::move(token_holders_.front());
        token_holders_.pop_front();
        other = false;
        return true;
    }
    // At the end, what is queued runs whatever the share.
    if (!others_.empty() && (others_running_ < others_at_once_ || stopping_)) {
        task = std::move(others_.front());
        others_.pop_front();
        ++others_running_;
        other = true;
        return true;
    }
    return false;
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> task;
        bool other = false;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] {
                return take_next(task, other) ||
                       (stopping_ && token_holders_.empty() && others_.empty());
            });
            if (!task) {
                return;
            }
        }
        task();
        if (other) {
            {
                std::lock_guard lock(mutex_);
                --others_running_;
            }
            ready_.notify_one();  // one that waited for the share may take the next
        }
    }
}

}  // namespace wim_dax::http_api
