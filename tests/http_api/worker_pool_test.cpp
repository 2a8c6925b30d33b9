// The workers' queue is bounded: with every thread busy, a task past the limit is turned away
// at once instead of waiting behind the others, and what was queued still runs.
#include "http_api/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>

#include "hold_latch.h"

namespace wim_dax::http_api {
namespace {

TEST(WorkerPool, ATaskPastTheQueueLimitIsTurnedAwayWhileEveryThreadIsBusy) {
    test::HoldLatch latch;
    latch.hold();
    std::atomic<int> ran = 0;
    const auto task = [&] {
        latch.pass();
        ++ran;
    };
    {
        WorkerPool pool(2, 3);
        ASSERT_TRUE(pool.try_enqueue(task));
        ASSERT_TRUE(pool.try_enqueue(task));
        ASSERT_TRUE(latch.wait_for_entered(2)) << "both threads busy";
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(pool.try_enqueue(task)) << "queued " << i;
        }
        EXPECT_FALSE(pool.try_enqueue(task));
        latch.release_one();
        ASSERT_TRUE(latch.wait_for_entered(3));
        EXPECT_TRUE(pool.try_enqueue(task)) << "room again once one was taken";
        latch.release();
    }
    EXPECT_EQ(ran, 6) << "the pool's end runs what was queued";
}

}  // namespace
}  // namespace wim_dax::http_api
