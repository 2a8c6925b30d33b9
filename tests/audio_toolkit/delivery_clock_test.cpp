#include "audio_toolkit/delivery_clock.h"

#include <chrono>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace wim_dax::audio_toolkit {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kRate = 16000;

TEST(DeliveryClock, TellsWhetherWhatWasHeardAtAMomentHasBeenDelivered) {
    struct Case {
        const char* name;
        std::chrono::milliseconds delivered;  // of sound since the stream started
        std::chrono::milliseconds moment;     // from the stream's start
        bool reached;
    };
    const Case cases[] = {
        {"nothing delivered, the start itself", 0ms, 0ms, true},
        {"nothing delivered, a moment later", 0ms, 10ms, false},
        {"on time", 1000ms, 1000ms, true},
        {"a moment past the newest sample", 1000ms, 1020ms, false},
        // Silent for half a second after it started, then in time: still half a second behind.
        {"started late", 500ms, 1000ms, false},
        {"started late, its newest moment by the count", 500ms, 500ms, true},
    };
    for (const Case& c : cases) {
        const DeliveryClock::TimePoint start{};
        DeliveryClock clock(kRate, start);
        for (auto left = c.delivered; left > 0ms; left -= 10ms) {
            clock.delivered(kRate / 100);
        }
        EXPECT_EQ(clock.has_reached(start + c.moment), c.reached) << c.name;
    }
}

// What a stream failed to deliver before a restart no longer counts.
TEST(DeliveryClock, ARestartCountsFromItsMoment) {
    const DeliveryClock::TimePoint start{};
    DeliveryClock clock(kRate, start);
    clock.delivered(kRate);  // one second, though three have passed
    EXPECT_FALSE(clock.has_reached(start + 3s));
    clock.restart(start + 3s);
    EXPECT_EQ(clock.since(), start + 3s);
    EXPECT_FALSE(clock.has_reached(start + 3200ms));
    clock.delivered(kRate / 5);
    EXPECT_TRUE(clock.has_reached(start + 3200ms));
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
