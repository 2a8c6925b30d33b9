#include "platform/threads/main_thread_guard.h"

#include <thread>

#include <gtest/gtest.h>

#include "main_thread_only.h"

namespace wim_dax::threads {
namespace {

using test::MainThreadOnly;

void on_another_thread(void (*body)()) {
    std::thread(body).join();
}

TEST_F(MainThreadOnly, TheGuardStopsACallFromAnotherThreadNamingTheCaller) {
    mark_main_loop_thread();
    require_main_thread("Thing::on_main");
    EXPECT_DEATH(on_another_thread([] { require_main_thread("Thing::elsewhere"); }),
                 "Thing::elsewhere was called off the main thread");
}

// Before the display is opened or a loop runs, no thread is the main one.
TEST_F(MainThreadOnly, NoThreadPassesBeforeOneIsMarked) {
    EXPECT_DEATH(require_main_thread("Thing::too_early"),
                 "Thing::too_early was called off the main thread");
}

}  // namespace
}  // namespace wim_dax::threads
