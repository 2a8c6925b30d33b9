/*
 * Pushes five jobs through a queue of three places and checks which ones stay, in what order, and
 * that a status can be changed only for a job still held.
 */
#include "story_studio/render_queue.h"

#include <gtest/gtest.h>

namespace wim_dax::story_studio {
namespace {

std::vector<std::string> ids(std::span<const StoryRenderJob> run) {
    std::vector<std::string> list;
    for (const auto& job : run) {
        list.push_back(job.id);
    }
    return list;
}

TEST(StoryRenderQueue, AFullQueueDropsItsOldestJobAndWrapsIntoTwoRuns) {
    StoryRenderQueue queue(3);
    for (const auto* id : {"j1", "j2", "j3", "j4", "j5"}) {
        queue.push({.id = id});
    }
    EXPECT_TRUE(queue.set_status("j4", StoryRenderStatus::Completed));
    EXPECT_FALSE(queue.set_status("j1", StoryRenderStatus::Completed)) << "j1 was dropped";
    std::vector<std::string> first, second;
    StoryRenderStatus j4 = StoryRenderStatus::Queued;
    // j4 and j5 took the places of j1 and j2, so the oldest job left, j3, ends the storage and
    // forms the first run.
    queue.with_runs([&](auto a, auto b) {
        first = ids(a);
        second = ids(b);
        j4 = b.front().status;
    });
    EXPECT_EQ(first, (std::vector<std::string>{"j3"}));
    EXPECT_EQ(second, (std::vector<std::string>{"j4", "j5"}));
    EXPECT_EQ(j4, StoryRenderStatus::Completed);
}

}  // namespace
}  // namespace wim_dax::story_studio
