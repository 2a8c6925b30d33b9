#pragma once

// The server's own pool of named threads that serve its connections, with a bounded queue:
// a connection that finds it full is refused at once rather than kept open behind it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/threads/thread.h"

namespace wim_dax::http_api {

class WorkerPool {
public:
    WorkerPool(std::size_t threads, std::size_t queue_limit);
    // Runs what is queued, then joins every thread.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False, and `task` dropped, when `queue_limit` tasks already wait for a thread.
    bool try_enqueue(std::function<void()> task);

private:
    void work();

    std::size_t queue_limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<threads::Thread> threads_;
};

}  // namespace wim_dax::http_api
