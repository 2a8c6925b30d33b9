/*
 * Checks the job list of the render queue: its summaries, cancellation, progress and mass failure.
 * Most jobs are pushed straight into the queue by job_of, which starts no worker, so their states
 * stay put while a function under test changes them. Where a real render is needed,
 * enqueue_story_render starts the worker and block_call holds it still. Results are read back
 * through snapshots and recorded events.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "story_render_fixture.h"
#include "story_studio/story_render_jobs.h"
#include "story_studio/story_render_worker.h"

namespace wim_dax::story_studio {
namespace {

using test::request;

// Both times are fixed at 5, so that a summary can be compared as literal JSON text.
StoryRenderJob job_of(std::string render_id, StoryRenderJobStatus status,
                      std::string title = "Tale") {
    StoryRenderJob job{.request = {.render_id = std::move(render_id), .title = std::move(title)},
                       .status = status,
                       .created_at_ms = 5,
                       .queued_at_ms = 5};
    return job;
}

// One "id status" string per job in queue order, so a single comparison covers order, states and
// leftovers.
std::vector<std::string> statuses() {
    std::vector<std::string> words;
    for (const auto& summary : story_render_jobs_snapshot()) {
        words.push_back(summary.render_id + " " + summary.status);
    }
    return words;
}

// Only queued jobs are numbered: the failed and the rendering one have no position, so "next" is 1
// although it stands third in the list. A title of blanks is replaced.
TEST(StoryRenderJobs, SummariesCarryPositionsTitlesAndElevenKeysInOrder) {
    test::StoryRenderFixture fixture;
    story_render_queue().push(job_of("done", StoryRenderJobStatus::Failed));
    story_render_queue().push(job_of("now", StoryRenderJobStatus::Rendering, "  "));
    story_render_queue().push(job_of("next", StoryRenderJobStatus::Queued));
    story_render_queue().push(job_of("later", StoryRenderJobStatus::Queued));
    const auto summaries = story_render_jobs_snapshot();
    ASSERT_EQ(summaries.size(), 4u);
    EXPECT_EQ(summaries[0].queue_position, std::nullopt);
    EXPECT_EQ(summaries[1].queue_position, std::nullopt);
    EXPECT_EQ(summaries[2].queue_position, 1u);
    EXPECT_EQ(summaries[3].queue_position, 2u);
    EXPECT_EQ(summaries[1].title, "Untitled Story");
    // Compared as text because parsing into nlohmann::json would sort the keys and hide their
    // order.
    EXPECT_EQ(story_render_job_summary_text(summaries[2]),
              R"({"render_id":"next","title":"Tale","status":"queued","created_at_ms":5,)"
              R"("queued_at_ms":5,"started_at_ms":null,"current_line":0,"total_lines":0,)"
              R"("speaker":null,"error":null,"queue_position":1})");

    // Unlike push, this starts the worker, which goes on to the pushed jobs as well; hence the
    // wait for idle at the end.
    const auto queued = enqueue_story_render(fixture.app, request("fresh", "Ann: Hi"));
    EXPECT_EQ(queued.queue_position, 3u) << "behind the two that wait";
    ASSERT_TRUE(fixture.wait_for_idle());
}

TEST(StoryRenderJobs, CancellingChangesOnlyAnActiveJob) {
    test::StoryRenderFixture fixture;
    story_render_queue().push(job_of("ended", StoryRenderJobStatus::Completed));
    story_render_queue().push(job_of("waiting", StoryRenderJobStatus::Queued));
    story_render_queue().push(job_of("behind", StoryRenderJobStatus::Queued));
    // An id without a job and a job that has ended are both ignored, without an event.
    for (const char* id : {"unknown", "ended"}) {
        cancel_story_render_job(*fixture.app, id);
    }
    EXPECT_TRUE(fixture.events->events().empty()) << "nothing cancelled, nothing said";

    cancel_story_render_job(*fixture.app, "waiting");
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{"ended completed", "waiting cancelled", "behind queued"}));
    EXPECT_EQ(fixture.events->count("story-render-queue-updated"), 1u);
    EXPECT_EQ(test::StoryRenderFixture::job("behind")->queue_position, 1u) << "moved up";
    // Index 1 is "waiting", by the order of the pushes. The flag is what a render polls, so the
    // changed status alone would not stop one.
    const bool raised = story_render_queue().locked(
        [](StoryRenderQueueState& state) { return state.jobs[1].cancel_flag->load(); });
    EXPECT_TRUE(raised);

    fixture.events->clear();
    // A progress report that arrives after the cancel is still announced, yet it must not turn the
    // job back to rendering or give it a speaker.
    emit_story_render_progress(*fixture.app, "waiting", 1, 2, "Ann", "rendering");
    EXPECT_EQ(test::StoryRenderFixture::job("waiting")->status, "cancelled");
    EXPECT_EQ(test::StoryRenderFixture::job("waiting")->speaker, std::nullopt);
    EXPECT_EQ(fixture.events->names(),
              (std::vector<std::string>{"story-render-progress", "story-render-queue-updated"}));
    EXPECT_EQ(fixture.events->payloads("story-render-progress")[0],
              nlohmann::json::parse(R"({"render_id":"waiting","current_line":1,"total_lines":2,)"
                                    R"("speaker":"Ann","status":"rendering"})"));
}

// Holding the first job inside its speech call keeps the other two queued until the test has
// cancelled one of them.
TEST(StoryRenderJobs, AQueuedJobCancelledBeforeItsTurnIsNeverRendered) {
    test::StoryRenderFixture fixture;
    fixture.speech->block_call = 1;
    enqueue_story_render(fixture.app, request("first", "Ann: First"));
    ASSERT_TRUE(fixture.speech->wait_until_blocked());
    enqueue_story_render(fixture.app, request("second", "Ann: Second"));
    enqueue_story_render(fixture.app, request("third", "Ann: Third"));
    const auto now = now_unix_ms();
    const auto second = test::StoryRenderFixture::job("second");
    EXPECT_EQ(second->created_at_ms, second->queued_at_ms);
    EXPECT_LE(second->created_at_ms, now);
    // The job being rendered does not count, so the third is second in line, and first once the
    // one before it is cancelled.
    EXPECT_EQ(test::StoryRenderFixture::job("third")->queue_position, 2u);

    cancel_story_render_job(*fixture.app, "second");
    EXPECT_EQ(test::StoryRenderFixture::job("second")->status, "cancelled");
    EXPECT_EQ(test::StoryRenderFixture::job("third")->queue_position, 1u);
    fixture.speech->release();
    ASSERT_TRUE(fixture.wait_for_idle());
    std::vector<std::string> spoken;
    for (const auto& call : fixture.speech->calls()) {
        spoken.push_back(call.text);
    }
    EXPECT_EQ(spoken, (std::vector<std::string>{"First", "Third"}));
    // Completed jobs leave the list; the cancelled one stays.
    EXPECT_EQ(statuses(), (std::vector<std::string>{"second cancelled"}));
}

TEST(StoryRenderJobs, FailingEveryActiveJobClearsTheWorkerMark) {
    test::StoryRenderFixture fixture;
    story_render_queue().push(job_of("a", StoryRenderJobStatus::Rendering));
    story_render_queue().push(job_of("b", StoryRenderJobStatus::Cancelled));
    story_render_queue().push(job_of("c", StoryRenderJobStatus::Queued));
    // Set by hand, as no worker runs here. fail_active_story_renders has to clear it, or the
    // fixture's destructor would wait for a worker that does not exist.
    story_render_queue().locked([](StoryRenderQueueState& state) { state.worker_running = true; });
    fail_active_story_renders(*fixture.app, "Stopped.");
    EXPECT_EQ(statuses(), (std::vector<std::string>{"a failed", "b cancelled", "c failed"}));
    EXPECT_EQ(test::StoryRenderFixture::job("c")->error, "Stopped.");
    EXPECT_EQ(test::StoryRenderFixture::job("b")->error, std::nullopt);
    EXPECT_FALSE(story_render_queue().locked(
        [](StoryRenderQueueState& state) { return state.worker_running; }));
    // Two jobs failed, but the list is announced once.
    EXPECT_EQ(fixture.events->count("story-render-queue-updated"), 1u);
}

}  // namespace
}  // namespace wim_dax::story_studio
