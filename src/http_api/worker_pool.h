#pragma once

// The server's own pool of named threads that serve its connections, with a bounded queue:
// a connection that finds it full is refused at once rather than kept open behind it. Token
// holders' requests go first, and the others may take only some of the threads at once, so
// that clients without the token never keep a token holder waiting for a thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/threads/thread.h"

namespace wim_dax::http_api {

enum class Lane { TokenHolder, Other };

class WorkerPool {
public:
    // `others_at_once`: how many threads may run tasks of the Other lane at once (0: all).
    WorkerPool(std::size_t threads, std::size_t queue_limit, std::size_t others_at_once = 0);
    // Runs what is queued, then joins every thread.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False, and `task` dropped, when `queue_limit` tasks of its lane already wait for a thread.
    bool try_enqueue(std::function<void()> task, Lane lane = Lane::Other);

private:
    void work();
    // Under the lock: the next task a free thread may take, if any.
    bool take_next(std::function<void()>& task, bool& other);

    std::size_t queue_limit_;
    std::size_t others_at_once_;
    std::size_t others_running_ = 0;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> token_holders_;
    std::deque<std::function<void()>> others_;
    bool stopping_ = false;
    std::vector<threads::Thread> threads_;
};

}  // namespace wim_dax::http_api
