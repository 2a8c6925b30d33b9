#include "support/fixture_cache.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

namespace wim_dax::test {
namespace {

// Callers that ask for a missing fixture at once get one copy, made by one of them: the others
// wait for it rather than making their own.
TEST(FixtureCache, CallersAtOnceWaitForTheOneThatMakesIt) {
    const auto key =
        fmt::format("made once {}", std::chrono::steady_clock::now().time_since_epoch().count());
    std::atomic<int> makes = 0;
    std::vector<std::filesystem::path> paths(4);
    std::vector<std::thread> callers;
    for (auto& path : paths) {
        callers.emplace_back([&] {
            path = cached_fixture("made-once", key, ".txt", [&](const std::filesystem::path& out) {
                ++makes;
                // Long enough for every caller to arrive while it is being made.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::ofstream(out) << "made";
            });
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(makes.load(), 1);
    for (const auto& path : paths) {
        EXPECT_EQ(path, paths.front());
        EXPECT_EQ(file_text(path), "made");
    }
    std::filesystem::remove(paths.front());
}

}  // namespace
}  // namespace wim_dax::test
