#include "file_transcription/watch_folder_manager.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace wim_dax::file_transcription {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 300 && !condition(); ++i)
        std::this_thread::sleep_for(10ms);
    return condition();
}

TEST(WatchFolders, TheSupervisorReReadsAfterEachChangeAndJoinsOnShutdown) {
    test::LogCapture logs;
    std::atomic<int> reads = 0;
    auto manager = start_watch_folders_supervisor([&] { ++reads; });
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(reads.load(), 0) << "nothing changed";

    manager->change_counter().fetch_add(1);
    ASSERT_TRUE(eventually([&] { return reads.load() == 1; }));
    manager->change_counter().fetch_add(2);  // two changes between polls read once
    ASSERT_TRUE(eventually([&] { return manager->configuration_reads() == 2; }));

    const auto started = std::chrono::steady_clock::now();
    manager->shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 300ms) << "woken, not polled";
    manager->shutdown();
    EXPECT_EQ(logs.count(log::Level::Info, "watch-folders: supervisor joined during shutdown"), 1u);
    EXPECT_EQ(reads.load(), 2);
}

}  // namespace
}  // namespace wim_dax::file_transcription
