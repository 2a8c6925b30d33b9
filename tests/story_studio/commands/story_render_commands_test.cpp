/*
 * Runs the render commands in-process against the shared render queue and checks the jobs and
 * events they leave behind. Jobs are either put in the queue directly, to set up a state, or come
 * through the command with a JSON request. The queue outlives a test, so it is emptied before and
 * after each one. Results are read back from the job list and from the count of queue events.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "story_commands_fixture.h"
#include "story_studio/commands/story_render_commands.h"
#include "story_studio/render_queue.h"

namespace wim_dax::story_studio {
namespace {

using nlohmann::json;

// The queue is the process's own: each test starts it empty and with a worker marked as
// running, so that nothing renders while the commands are looked at.
class StoryRenderCommands : public test::StoryCommandsTest {
protected:
    void SetUp() override {
        StoryCommandsTest::SetUp();
        // This comes after the base set-up and marks a worker as running, so a job the command
        // queues stays where the test can look at it.
        reset(true);
    }
    void TearDown() override { reset(false); }

    static void reset(bool worker_running) {
        // Both fields change under one lock, so no other user of the queue sees it emptied with
        // the old worker flag.
        story_render_queue().locked([&](StoryRenderQueueState& state) {
            state.jobs.clear();
            state.worker_running = worker_running;
        });
    }

    // Goes past the command straight into the queue. No queue event is counted for it, so the
    // counts in the tests belong to the commands alone.
    static void push(const std::string& id, StoryRenderJobStatus status) {
        StoryRenderJob job;
        job.request.render_id = id;
        job.status = status;
        story_render_queue().push(std::move(job));
    }

    // Holds just the keys a request must have. The refusal test drops each of them in turn, so an
    // optional key added here would break that loop only if it were listed there too.
    static json request(const std::string& id) {
        return {{"render_id", id},
                {"title", "Tale"},
                {"cast", json::array({{{"character_name", "Ann"}, {"preset_id", "p1"}}})},
                {"script_text", "Ann: Hello."},
                {"pause_ms_between_lines", 250}};
    }

    std::vector<std::string> statuses() const {
        std::vector<std::string> words;
        for (const auto& job : list_story_render_jobs()) {
            words.push_back(job.status);
        }
        return words;
    }
};

TEST_F(StoryRenderCommands, QueuesBehindTheWaitingJobsOnly) {
    push("a", StoryRenderJobStatus::Rendering);
    push("b", StoryRenderJobStatus::Queued);
    push("c", StoryRenderJobStatus::Queued);
    const auto queued = render_story_audio(app_, {{"request", request("d")}});
    ASSERT_TRUE(queued) << queued.error();
    EXPECT_EQ(queued->render_id, "d");
    // The rendering job "a" is not counted: "b" is 1, "c" is 2, so "d" gets 3.
    EXPECT_EQ(queued->queue_position, 3u);
    EXPECT_EQ(events_->count("story-render-queue-updated"), 1u);

    // Set inside the callback, so the test fails if the callback never runs and its expectations
    // are skipped.
    bool checked = false;
    story_render_queue().with_jobs([&](const StoryRenderJobs& jobs) {
        const auto& added = jobs.back().request;
        EXPECT_TRUE(added.line_instructions.empty());
        EXPECT_EQ(added.audio_effect, StoryAudioEffectPreset::Clean);
        EXPECT_FALSE(added.project_id);
        EXPECT_EQ(added.pause_ms_between_lines, 250u);
        checked = true;
    });
    EXPECT_TRUE(checked);
}

TEST_F(StoryRenderCommands, RefusesRequestsThatDoNotDecode) {
    const std::string prefix = "invalid args `request` for command `render_story_audio`: ";
    struct Case {
        std::string name;
        json arguments;
    };
    std::vector<Case> cases{{"no request", json::object()}};
    // A negative number, a fraction, 2^32 (one more than 32 unsigned bits can hold) and a number
    // written as text.
    for (const json& pause : {json(-1), json(1.5), json(4294967296LL), json("250")}) {
        json body = request("x");
        body["pause_ms_between_lines"] = pause;
        cases.push_back({"pause " + pause.dump(), {{"request", body}}});
    }
    for (const char* key :
         {"render_id", "title", "cast", "script_text", "pause_ms_between_lines"}) {
        json body = request("x");
        body.erase(key);
        cases.push_back({std::string("without ") + key, {{"request", body}}});
    }
    json bad_effect = request("x");
    bad_effect["audio_effect"] = "echo";
    cases.push_back({"unknown effect", {{"request", bad_effect}}});
    for (const auto& c : cases) {
        const auto refused = render_story_audio(app_, c.arguments);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_TRUE(refused.error().starts_with(prefix)) << c.name << ": " << refused.error();
        // The message must go on after the prefix, so that it also gives a reason.
        EXPECT_GT(refused.error().size(), prefix.size()) << c.name;
    }
    EXPECT_TRUE(list_story_render_jobs().empty());
    EXPECT_EQ(events_->count("story-render-queue-updated"), 0u);

    // A null project_id is taken like a missing one, not refused as a wrong type.
    json with_null = request("n");
    with_null["project_id"] = nullptr;
    EXPECT_TRUE(render_story_audio(app_, {{"request", with_null}}));
}

TEST_F(StoryRenderCommands, CancelTakesTheFirstActiveJobOnceAndLeavesEndedOnes) {
    push("done", StoryRenderJobStatus::Completed);
    push("twin", StoryRenderJobStatus::Queued);
    push("twin", StoryRenderJobStatus::Queued);
    // An ended job, an unknown id and an id in other letter case are all passed over without an
    // event. Ids match exactly.
    cancel_story_render(*app_, "done");
    cancel_story_render(*app_, "unknown");
    cancel_story_render(*app_, "TWIN");
    EXPECT_EQ(events_->count("story-render-queue-updated"), 0u);

    cancel_story_render(*app_, "twin");
    EXPECT_EQ(statuses(), (std::vector<std::string>{"completed", "cancelled", "queued"}));
    EXPECT_EQ(events_->count("story-render-queue-updated"), 1u);
    // The first twin is no longer active, so the same id now reaches the second one. Cancelled
    // jobs stay in the list.
    cancel_story_render(*app_, "twin");
    EXPECT_EQ(statuses(), (std::vector<std::string>{"completed", "cancelled", "cancelled"}));
    // No active twin is left, so the event count stays at 2.
    cancel_story_render(*app_, "twin");
    EXPECT_EQ(events_->count("story-render-queue-updated"), 2u);
}

}  // namespace
}  // namespace wim_dax::story_studio
