// One piece of blocking work run on the pool while the caller waits for its value.
#include "platform/tasks/blocking_call.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace wim_dax::tasks {
namespace {

TEST(BlockingCall, TheValueComesBackFromAPoolThreadOrTheCallersOwn) {
    TaskRuntime runtime;
    const auto caller = std::this_thread::get_id();
    // Given a runtime, the work runs on one of its threads; given null, it runs inline on the
    // thread that asks, as the second call shows.
    const auto on_pool = run_blocking(&runtime, [] { return std::this_thread::get_id(); });
    ASSERT_TRUE(on_pool);
    EXPECT_NE(*on_pool, caller);
    const auto inline_run = run_blocking(nullptr, [] { return std::this_thread::get_id(); });
    ASSERT_TRUE(inline_run);
    EXPECT_EQ(*inline_run, caller);
}

TEST(BlockingCall, AThrowingTaskIsDescribedAndEndsOnlyItself) {
    TaskRuntime runtime;
    // The cast gives both list elements one type; a bare nullptr beside a TaskRuntime pointer
    // would not deduce.
    for (TaskRuntime* where : {&runtime, static_cast<TaskRuntime*>(nullptr)}) {
        // The return type is spelled out because a body that only throws would deduce void.
        const auto failed = run_blocking(where, []() -> int { throw std::runtime_error("boom"); });
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "task panicked: boom");
        EXPECT_EQ(run_blocking(where, [] { return 7; }), 7);
    }
}

}  // namespace
}  // namespace wim_dax::tasks
