#include "http_api/worker_pool.h"

#include "platform/log/log.h"

namespace wim_dax::http_api {

WorkerPool::WorkerPool(std::size_t threads, std::size_t queue_limit) : queue_limit_(queue_limit) {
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

bool WorkerPool::try_enqueue(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (tasks_.size() >= queue_limit_) {
            return false;
        }
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
    return true;
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace wim_dax::http_api
