// The workers' queue is bounded: with every thread busy, a task past the limit is turned away
// at once instead of waiting behind the others, and what was queued still runs. Token
// holders' tasks go first, and the others, and the tasks still reading their bodies, never take
// more than their share of the threads.
#include "http_api/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "hold_latch.h"
#include "support/eventually.h"

namespace wim_dax::http_api {
namespace {

// Two running and three queued make five tasks; the sixth is refused. Once one has finished and a
// queued one has taken its thread, one more fits, which gives the six runs counted at the end.
TEST(WorkerPool, ATaskPastTheQueueLimitIsTurnedAwayWhileEveryThreadIsBusy) {
    test::HoldLatch latch;
    latch.hold();
    std::atomic<int> ran = 0;
    const auto task = [&] {
        latch.pass();
        ++ran;
    };
    {
        // The inner block ends the pool before `ran` is read, and the latch outside it outlives
        // the tasks that use it.
        WorkerPool pool(2, 3);
        ASSERT_TRUE(pool.try_enqueue(task));
        ASSERT_TRUE(pool.try_enqueue(task));
        // Until both threads have taken their task, those tasks could still fill places in the
        // queue and the three below might not fit.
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

TEST(WorkerPool, TokenHoldersGoFirstAndTheOthersKeepToTheirShareOfThreads) {
    test::HoldLatch latch;
    latch.hold();
    std::mutex mutex;
    std::vector<std::string> started;
    const auto task = [&](std::string name) {
        // The name is copied because the task runs after this call has returned; the latch, mutex
        // and list live longer than the pool.
        return [&, name] {
            {
                // The lock ends before the latch, otherwise one held task would keep the other
                // thread from noting its start.
                std::lock_guard lock(mutex);
                started.push_back(name);
            }
            latch.pass();
        };
    };
    {
        WorkerPool pool(2, 8, 1);
        ASSERT_TRUE(pool.try_enqueue(task("other 1"), Lane::Other));
        ASSERT_TRUE(latch.wait_for_entered(1));
        ASSERT_TRUE(pool.try_enqueue(task("other 2"), Lane::Other));
        ASSERT_TRUE(pool.try_enqueue(task("holder 1"), Lane::TokenHolder));
        ASSERT_TRUE(latch.wait_for_entered(2)) << "the free thread is a token holder's";
        ASSERT_TRUE(pool.try_enqueue(task("holder 2"), Lane::TokenHolder));
        // Whichever of the two running tasks goes on, "holder 2" is next: either "other 1" still
        // uses up the share, or the holder's task goes ahead of "other 2".
        latch.release_one();
        ASSERT_TRUE(latch.wait_for_entered(3));
        latch.release();
    }
    EXPECT_EQ(started, (std::vector<std::string>{"other 1", "holder 1", "holder 2", "other 2"}))
        << "the second other waited for the share, then behind the token holder who came later";
}

TEST(WorkerPool, TasksStillReadingTheirBodyKeepToTheirShareAndLeaveTheRestFree) {
    test::HoldLatch latch;
    latch.hold();
    std::atomic<int> streamed = 0;
    std::atomic<int> whole = 0;
    {
        // Streaming tasks may take one of the three threads. The 0 before it does not shut out
        // Lane::Other, whose task has to finish below while the latch is still held.
        WorkerPool pool(3, 8, 0, 1);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(pool.try_enqueue(
                [&] {
                    ++streamed;
                    latch.pass();
                },
                Lane::Streaming));
        }
        ASSERT_TRUE(latch.wait_for_entered(1));
        for (const Lane lane : {Lane::TokenHolder, Lane::Other}) {
            ASSERT_TRUE(pool.try_enqueue([&] { ++whole; }, lane));
        }
        ASSERT_TRUE(wim_dax::test::eventually([&] { return whole == 2; }, std::chrono::seconds(30)))
            << "requests that came whole run at once";
        EXPECT_EQ(streamed, 1) << "the second waits for the share, with two threads free";
        latch.release();
    }
    EXPECT_EQ(streamed, 2);
}

}  // namespace
}  // namespace wim_dax::http_api
