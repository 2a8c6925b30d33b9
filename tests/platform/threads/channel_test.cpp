/*
 * Checks a channel whose two ends are separate objects, with or without a limit on the values
 * waiting. Sending reports whether the value was taken, and receiving tells an empty channel from
 * a closed one. The ends also govern lifetime: once the sender is gone the queued values still
 * arrive before the end is seen, and once the receiver is gone the queued values are released.
 */
#include "platform/threads/channel.h"

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace wim_dax::threads {
namespace {

using namespace std::chrono_literals;

TEST(Channel, ABoundedChannelKeepsOrderAndRefusesWhenFullRoundAfterRound) {
    auto [sender, receiver] = make_bounded_channel<int>(3);
    int next_sent = 0;
    int next_received = 0;
    for (int round = 0; round < 5; ++round) {
        // Fills the channel until it refuses. Round 0 sends 0, 1 and 2; later rounds find one
        // value left and add two, so 11 are sent and 10 taken after five rounds, and one is left
        // to drain.
        while (sender.send(next_sent)) {
            ++next_sent;
        }
        EXPECT_EQ(next_sent - next_received, 3) << "round " << round;
        // Take two, so that the next round wraps around the end of the places.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(receiver.try_recv().value(), next_received++);
        }
    }
    while (auto value = receiver.try_recv()) {
        EXPECT_EQ(*value, next_received++);
    }
    EXPECT_EQ(next_received, next_sent);
    // Empty and not closed, because the sender is still alive.
    EXPECT_EQ(receiver.try_recv().error(), RecvError::Empty);
}

TEST(Channel, AnUnboundedChannelTakesEverything) {
    auto [sender, receiver] = make_channel<int>();
    for (int i = 0; i < 10'000; ++i) {
        ASSERT_TRUE(sender.send(i));
    }
    for (int i = 0; i < 10'000; ++i) {
        ASSERT_EQ(receiver.try_recv().value(), i);
    }
}

TEST(Channel, TheReceiverSeesTheEndOnlyAfterTheLastValue) {
    auto [sender, receiver] = make_bounded_channel<int>(2);
    ASSERT_TRUE(sender.send(7));
    { auto gone = std::move(sender); }
    // The sender ended with the inner block above, yet the queued 7 comes out before the channel
    // reports its end.
    EXPECT_EQ(receiver.recv_timeout(10ms).value(), 7);
    EXPECT_EQ(receiver.recv_timeout(10ms).error(), RecvError::Closed);
    EXPECT_EQ(receiver.recv(), std::nullopt);
}

TEST(Channel, AGoneReceiverRefusesSendsAndLetsGoOfWhatItHeld) {
    auto [sender, receiver] = make_bounded_channel<std::shared_ptr<int>>(4);
    const auto held = std::make_shared<int>(1);
    ASSERT_TRUE(sender.send(held));
    // One owner is the test, the other the copy waiting in the channel.
    EXPECT_EQ(held.use_count(), 2);
    { auto gone = std::move(receiver); }
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_FALSE(sender.send(held));
    // A refused send leaves no copy behind.
    EXPECT_EQ(held.use_count(), 1);
}

TEST(Channel, AWaitingReceiverGetsAValueSentFromAnotherThread) {
    auto [sender, receiver] = make_bounded_channel<int>(1);
    std::thread later([&sender] {
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(sender.send(3));
    });
    // The limit is far above the sender's 20 ms delay; the wait ends when the value arrives.
    EXPECT_EQ(receiver.recv_timeout(10s).value(), 3);
    later.join();
}

}  // namespace
}  // namespace wim_dax::threads
