#include "http_api/worker_pool.h"

#include <algorithm>

#include "platform/log/log.h"

namespace wim_dax::http_api {

WorkerPool::WorkerPool(std::size_t threads, std::size_t queue_limit, std::size_t others_at_once,
                       std::size_t streaming_at_once)
    : queue_limit_(queue_limit) {
    const auto share = [threads](std::size_t at_once) { return at_once == 0 ? threads : at_once; };
    lanes_[static_cast<std::size_t>(Lane::TokenHolder)].at_once = threads;
    lanes_[static_cast<std::size_t>(Lane::Other)].at_once = share(others_at_once);
    lanes_[static_cast<std::size_t>(Lane::Streaming)].at_once = share(streaming_at_once);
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
        auto& queue = lanes_[static_cast<std::size_t>(lane)].tasks;
        if (queue.size() >= queue_limit_) {
            return false;
        }
        queue.push_back(std::move(task));
    }
    ready_.notify_one();
    return true;
}

bool WorkerPool::take_next(std::function<void()>& task, std::size_t& lane) {
    for (std::size_t i = 0; i < kLanes; ++i) {
        LaneQueue& queue = lanes_[i];
        // At the end, what is queued runs whatever the share.
        if (!queue.tasks.empty() && (queue.running < queue.at_once || stopping_)) {
            task = std::move(queue.tasks.front());
            queue.tasks.pop_front();
            ++queue.running;
            lane = i;
            return true;
        }
    }
    return false;
}

bool WorkerPool::all_queues_empty() const {
    return std::ranges::all_of(lanes_, [](const LaneQueue& queue) { return queue.tasks.empty(); });
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> task;
        std::size_t lane = 0;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock,
                        [&] { return take_next(task, lane) || (stopping_ && all_queues_empty()); });
            if (!task) {
                return;
            }
        }
        task();
        {
            std::lock_guard lock(mutex_);
            --lanes_[lane].running;
        }
        ready_.notify_one();  // one that waited for its lane's share may take the next
    }
}

}  // namespace wim_dax::http_api
