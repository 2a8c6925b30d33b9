#pragma once

// The fixture of the suite MainThreadOnly, whose cases live in the files of the thread guard and
// of each toolkit layer it guards: GoogleTest wants one fixture class for a suite across the
// files of a program. A build that checks no thread skips the cases; their death tests start a
// fresh process.

#include <gtest/gtest.h>

#include "platform/threads/main_thread_guard.h"

namespace wim_dax::threads::test {

class MainThreadOnly : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kMainThreadChecked) {
            GTEST_SKIP() << "this build checks no thread";
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

}  // namespace wim_dax::threads::test
