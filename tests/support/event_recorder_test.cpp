/*
 * Exercises the recorder through its sink interface, first from one thread, where order, payloads,
 * counts and clearing are compared exactly, then from four threads at once, where the waiting call
 * has to see events that others emit.
 */
#include "support/event_recorder.h"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace wim_dax::test {
namespace {

using namespace std::chrono_literals;

TEST(EventRecorder, KeepsEventsInOrderWithTheirPayloads) {
    EventRecorder recorder;
    platform::EventSink& sink = recorder;
    ASSERT_TRUE(sink.emit("recording-started", nullptr));
    ASSERT_TRUE(sink.emit("mic-level", {0.1, 0.2}));
    ASSERT_TRUE(sink.emit("mic-level", {0.3}));
    ASSERT_TRUE(sink.emit("recording-stopped", {{"samples", 16000}}));

    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"recording-started", "mic-level",
                                                          "mic-level", "recording-stopped"}));
    EXPECT_EQ(recorder.payloads("mic-level"), (std::vector<nlohmann::json>{{0.1, 0.2}, {0.3}}));
    EXPECT_EQ(recorder.events().back().payload["samples"], 16000);
    EXPECT_EQ(recorder.count("mic-level"), 2u);
    recorder.clear();
    EXPECT_TRUE(recorder.events().empty());
}

TEST(EventRecorder, WaitsForEventsFromOtherThreads) {
    EventRecorder recorder;
    std::vector<std::jthread> emitters;
    for (int t = 0; t < 4; ++t) {
        emitters.emplace_back([&recorder] {
            for (int i = 0; i < 50; ++i) {
                (void)recorder.emit("tick", i);
            }
        });
    }
    // Four threads times 50 ticks make 200, so this holds only once no tick is outstanding.
    EXPECT_TRUE(recorder.wait_for("tick", 200, 5s));
    // Destroying the jthreads joins them, so the count below is final.
    emitters.clear();
    EXPECT_EQ(recorder.count("tick"), 200u);
    // The total stays at 200, so this wait has to run out its 50 ms.
    EXPECT_FALSE(recorder.wait_for("tick", 201, 50ms));
    EXPECT_FALSE(recorder.wait_for("never", 1, 10ms));
}

}  // namespace
}  // namespace wim_dax::test
