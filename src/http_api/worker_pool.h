#pragma once

// The server's own pool of named threads that serve its connections, with a bounded queue:
// a connection that finds it full is refused at once rather than kept open behind it. Token
// holders' requests go first, and the others may take only some of the threads at once, so
// that clients without the token never keep a token holder waiting for a thread. Requests
// whose body is still arriving have a share of their own: however slowly they send it, the
// threads beyond it stay for requests that can be answered at once.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/threads/thread.h"

namespace wim_dax::http_api {

// In the order a free thread takes them.
enum class Lane { TokenHolder, Other, Streaming };

class WorkerPool {
public:
    // `others_at_once` and `streaming_at_once`: how many threads may run tasks of the Other
    // and Streaming lanes at once (0: all).
    WorkerPool(std::size_t threads, std::size_t queue_limit, std::size_t others_at_once = 0,
               std::size_t streaming_at_once = 0);
    // Runs what is queued, then joins every thread.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False, and `task` dropped, when `queue_limit` tasks of its lane already wait for a thread.
    bool try_enqueue(std::function<void()> task, Lane lane = Lane::Other);

private:
    static constexpr std::size_t kLanes = 3;
    struct LaneQueue {
        std::deque<std::function<void()>> tasks;
        std::size_t at_once = 0;
        std::size_t running = 0;
    };

    void work();
    // Under the lock: the next task a free thread may take, and its lane, if any.
    bool take_next(std::function<void()>& task, std::size_t& lane);
    bool all_queues_empty() const;

    std::size_t queue_limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::array<LaneQueue, kLanes> lanes_;
    bool stopping_ = false;
    std::vector<threads::Thread> threads_;
};

}  // namespace wim_dax::http_api
