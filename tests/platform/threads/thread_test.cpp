/*
 * Starts real threads through spawn and spawn_detached and checks, mostly from inside them, the
 * name, the stack size and what happens to an escaping exception. The thread bodies write to
 * locals captured by reference, so a test joins before it reads them. The detached case has
 * nothing to join and hands its result over through a promise instead. A thread that cannot be
 * created comes back as a result that tests false.
 */
#include "platform/threads/thread.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <future>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace wim_dax::threads {
namespace {

TEST(Threads, KeepTheWholeNameAndGiveTheKernelItsFirst15Bytes) {
    std::string full;
    std::array<char, 32> kernel{};
    auto thread = spawn({.name = "wim-dax-external-model-storage"}, [&] {
        full = current_thread_name();
        pthread_getname_np(pthread_self(), kernel.data(), kernel.size());
    });
    ASSERT_TRUE(thread);
    thread->join();
    EXPECT_EQ(full, "wim-dax-external-model-storage");
    // Linux keeps 16 bytes for a thread name, terminator included, so 15 of these 30 characters
    // reach the kernel.
    EXPECT_EQ(std::string(kernel.data()), "wim-dax-externa");
}

TEST(Threads, GetTheStackSizeAskedFor) {
    constexpr std::size_t kStack = 64u << 20;
    std::size_t seen = 0;
    auto thread = spawn({.name = "big-stack", .stack_size = kStack}, [&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &seen);
        pthread_attr_destroy(&attributes);
    });
    ASSERT_TRUE(thread);
    thread->join();
    // A lower bound, because the thread library may round the requested size up.
    EXPECT_GE(seen, kStack);
}

TEST(Threads, ExceptionEndsOnlyItsThreadAndIsLogged) {
    test::LogCapture capture;
    auto thread = spawn({.name = "thrower"}, [] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(thread);
    thread->join();
    EXPECT_EQ(capture.count(log::Level::Error, "Thread 'thrower' ended with an exception: boom"),
              1u);
}

TEST(Threads, DetachedThreadRuns) {
    std::promise<std::string> name;
    auto future = name.get_future();
    ASSERT_TRUE(
        spawn_detached({.name = "detached"}, [&name] { name.set_value(current_thread_name()); }));
    EXPECT_EQ(future.get(), "detached");
}

TEST(Threads, DefaultConstructedThreadIsEmptyUntilAssigned) {
    Thread thread;
    EXPECT_FALSE(thread.joinable());
    bool ran = false;
    thread = std::move(*spawn({.name = "assigned"}, [&] { ran = true; }));
    ASSERT_TRUE(thread.joinable());
    thread.join();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(thread.joinable());
}

TEST(Threads, AbsurdStackSizeIsReportedNotThrown) {
    // Half of the largest size_t, about 2^63 bytes, which no address space can hold.
    auto thread = spawn({.name = "huge", .stack_size = static_cast<std::size_t>(-1) / 2}, [] {});
    EXPECT_FALSE(thread);
}

}  // namespace
}  // namespace wim_dax::threads
