#include "http_api/http_api_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "support/event_recorder.h"
#include "support/free_ports.h"

namespace wim_dax::http_api {
namespace {

// A stop that hangs would hold the test for ever: give up on the whole program instead.
void within(std::chrono::seconds limit, std::function<void()> work) {
    std::packaged_task<void()> task(std::move(work));
    auto done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "Still not done after %llds: the stop hangs.\n",
                     static_cast<long long>(limit.count()));
        std::_Exit(1);
    }
    runner.join();
    done.get();
}

TEST(HttpApiServer, StartingAndStoppingAtOnceNeverHangs) {
    test::EventRecorder events;
    HttpApiServerSlot slot(events);
    const auto ports = test::free_loopback_ports(2);
    within(std::chrono::seconds(60), [&] {
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(start_server(slot, ports[i % 2]).has_value());
            if (i % 3 == 0) {
                continue;  // the next start replaces this server on the other port
            }
            stop_server(slot);
            EXPECT_FALSE(slot.running_port());
        }
        stop_server(slot);
    });
    EXPECT_FALSE(slot.running_port());
}

}  // namespace
}  // namespace wim_dax::http_api
