#include "platform/threads/main_thread_guard.h"

#include <thread>

#include <gtest/gtest.h>

namespace wim_dax::threads {
namespace {

void on_another_thread(void (*body)()) {
    std::thread(body).join();
}

TEST(MainThreadOnly, TheGuardStopsACallFromAnotherThreadNamingTheCaller) {
    if (!kMainThreadChecked) {
        GTEST_SKIP() << "this build checks no thread";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mark_main_loop_thread();
    require_main_thread("Thing::on_main");
    EXPECT_DEATH(on_another_thread([] { require_main_thread("Thing::elsewhere"); }),
                 "Thing::elsewhere was called off the main thread");
}

// Before the display is opened or a loop runs, no thread is the main one.
TEST(MainThreadOnly, NoThreadPassesBeforeOneIsMarked) {
    if (!kMainThreadChecked) {
        GTEST_SKIP() << "this build checks no thread";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(require_main_thread("Thing::too_early"),
                 "Thing::too_early was called off the main thread");
}

}  // namespace
}  // namespace wim_dax::threads
