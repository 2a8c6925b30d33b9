// The request past the limit waits for a slot, is let in as soon as one is given back, and is
// refused only once it has waited its patience; a closed set refuses at once.
#include "http_api/request_slots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "hold_latch.h"

namespace wim_dax::http_api {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(RequestSlots, TheOnePastTheLimitWaitsItsPatienceAndIsLetInWhenOneIsGivenBack) {
    constexpr auto kPatience = 500ms;
    RequestSlots slots(2, kPatience);
    test::HoldLatch latch;
    latch.hold();
    // Each holder takes a slot on its own thread, and gives it back when let through.
    std::vector<std::future<bool>> holders;
    for (int i = 0; i < 2; ++i) {
        holders.push_back(std::async(std::launch::async, [&] {
            const bool taken = slots.take_for_this_thread();
            latch.pass();
            slots.release_this_thread();
            return taken;
        }));
    }
    ASSERT_TRUE(latch.wait_for_entered(2));
    const auto timed_take = [&] {
        const auto started = Clock::now();
        const bool taken = slots.take_for_this_thread();
        slots.release_this_thread();
        return std::pair{taken, Clock::now() - started};
    };
    const auto [refused, waited] = std::async(std::launch::async, timed_take).get();
    EXPECT_FALSE(refused);
    EXPECT_GE(waited, kPatience) << "refused only after its wait";

    auto waiting = std::async(std::launch::async, timed_take);
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout) << "it waits for a slot";
    latch.release_one();
    const auto [admitted, took] = waiting.get();
    EXPECT_TRUE(admitted);
    EXPECT_LT(took, kPatience) << "let in once a slot was given back";
    latch.release();
    for (auto& holder : holders) {
        EXPECT_TRUE(holder.get());
    }

    slots.close();
    EXPECT_FALSE(std::async(std::launch::async, timed_take).get().first) << "closed: refused";
}

}  // namespace
}  // namespace wim_dax::http_api
