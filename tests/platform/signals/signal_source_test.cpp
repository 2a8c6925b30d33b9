/*
 * Checks a source that marks signals as they arrive and hands the marks to ordinary code. wait()
 * blocks until a signal is pending or the source is closed, and take_pending() returns the marks
 * and clears them. The tests send real signals to their own process.
 */
#include "platform/signals/signal_source.h"

#include <csignal>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace wim_dax::signals {
namespace {

using namespace std::chrono_literals;

TEST(SignalSource, DeliveriesAreTakenInIncreasingNumberAndCountOnce) {
    auto source = SignalSource::create({SIGUSR1, SIGUSR2});
    ASSERT_TRUE(source) << source.error();
    // Three SIGUSR2 leave one mark, and SIGUSR1, though raised last, comes first for its lower
    // number.
    for (const int number : {SIGUSR2, SIGUSR2, SIGUSR2, SIGUSR1}) {
        ::raise(number);
    }
    EXPECT_EQ((*source)->take_pending(), (std::vector<int>{SIGUSR1, SIGUSR2}));
    EXPECT_TRUE((*source)->take_pending().empty()) << "marks are cleared when taken";
}

TEST(SignalSource, AWaitingThreadWakesForASignalAndForClose) {
    auto source = SignalSource::create({SIGUSR2});
    ASSERT_TRUE(source) << source.error();
    // The future of std::async waits for its thread when destroyed, so a wait() that does not wake
    // would also hang the test's end.
    auto woken = std::async(std::launch::async, [&] { (*source)->wait(); });
    EXPECT_EQ(woken.wait_for(100ms), std::future_status::timeout) << "nothing pending yet";
    ::kill(::getpid(), SIGUSR2);
    EXPECT_EQ(woken.wait_for(5s), std::future_status::ready);
    EXPECT_EQ((*source)->take_pending(), std::vector<int>{SIGUSR2});

    // The mark was taken just above; a mark still pending would let this wait() return at once.
    auto closed = std::async(std::launch::async, [&] { (*source)->wait(); });
    EXPECT_EQ(closed.wait_for(100ms), std::future_status::timeout);
    (*source)->close();
    EXPECT_EQ(closed.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE((*source)->is_closed());
}

TEST(SignalSource, EachOpenSourceSeesItsOwnSignals) {
    auto first = SignalSource::create({SIGUSR1});
    auto second = SignalSource::create({SIGUSR1, SIGUSR2});
    ASSERT_TRUE(first && second);
    ::raise(SIGUSR2);
    ::raise(SIGUSR1);
    EXPECT_EQ((*first)->take_pending(), std::vector<int>{SIGUSR1});
    EXPECT_EQ((*second)->take_pending(), (std::vector<int>{SIGUSR1, SIGUSR2}));
    // Destroys the first source. Both asked for SIGUSR1, so its end must not stop delivery to the
    // second.
    first->reset();
    ::raise(SIGUSR1);
    EXPECT_EQ((*second)->take_pending(), std::vector<int>{SIGUSR1});
    second->reset();
    ::raise(SIGUSR1);  // no source wants it any more: it is ignored, and the test lives on
}

TEST(SignalSource, RefusesWhatIsNoSignal) {
    const auto source = SignalSource::create({0});
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error(), "0 is not a signal number.");
}

}  // namespace
}  // namespace wim_dax::signals
