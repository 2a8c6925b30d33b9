// The least pace of a body: judged at the end of each window of waiting, on what came in it.
#include "http_api/read_pace.h"

#include <gtest/gtest.h>

namespace wim_dax::http_api {
namespace {

using namespace std::chrono_literals;

TEST(ReadPace, EachWindowOfWaitingMustBringItsShareOfBytes) {
    // 1000 bytes a second, judged every 2 s of waiting: 2000 bytes a window.
    const struct {
        const char* name;
        std::size_t bytes_per_step;
        std::chrono::milliseconds step;
        int steps;
        bool kept;
    } cases[] = {
        {"fast", 4000, 100ms, 100, true},
        {"just the pace", 200, 200ms, 40, true},
        {"a byte a second", 1, 1000ms, 2, false},
        {"under the pace, before a window ends", 1, 1000ms, 1, true},
        {"one long wait past two windows", 3000, 4000ms, 1, false},
        {"a byte short of a window", 1999, 2000ms, 1, false},
    };
    for (const auto& c : cases) {
        ReadPace pace(1000, 2s);
        for (int i = 0; i < c.steps && pace.kept(); ++i) {
            pace.received(c.bytes_per_step);
            pace.waited(c.step);
        }
        EXPECT_EQ(pace.kept(), c.kept) << c.name;
    }
}

}  // namespace
}  // namespace wim_dax::http_api
