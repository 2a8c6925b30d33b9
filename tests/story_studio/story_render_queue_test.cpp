/*
 * Runs the real worker thread through cancellation, failure, exceptions, repeated ids and renders
 * beside the queue. The usual course is to block a numbered speech call, wait until the worker
 * stands in it, change the queue, then release or wake the call and wait for idle. What happened
 * is judged by the texts spoken, the jobs still listed, the recorded events and the files on disk.
 * Completed jobs disappear from the list, while failed and cancelled ones stay, so a missing job
 * counts as success.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/threads/thread.h"
#include "story_render_fixture.h"
#include "story_studio/story_render_jobs.h"
#include "story_studio/story_render_worker.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/thread_stack.h"

namespace wim_dax::story_studio {
namespace {

using test::request;
using test::StoryRenderFixture;

std::vector<std::string> spoken(const test::FakeStorySpeech& speech) {
    std::vector<std::string> texts;
    for (const auto& call : speech.calls()) {
        texts.push_back(call.text);
    }
    return texts;
}

// Looks at the top directory without descending, so the clips under projects are not counted.
std::size_t story_wavs(const std::filesystem::path& stories) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(stories)) {
        count += entry.path().extension() == ".wav" ? 1 : 0;
    }
    return count;
}

TEST(StoryRenderQueue, CancellingTheRunningJobEndsItAsCancelledAtOnce) {
    StoryRenderFixture fixture;
    fixture.speech->block_call = 1;
    enqueue_story_render(fixture.app, request("a", "Ann: One"));
    ASSERT_TRUE(fixture.speech->wait_until_blocked());
    enqueue_story_render(fixture.app, request("b", "Ann: Two"));
    enqueue_story_render(fixture.app, request("c", "Ann: Three"));
    // "a" is being rendered and no longer counts, so "d" stands behind "b" and "c".
    EXPECT_EQ(enqueue_story_render(fixture.app, request("d", "Ann: Four")).queue_position, 3u);

    cancel_story_render_job(*fixture.app, "a");
    EXPECT_EQ(StoryRenderFixture::job("a")->status, "cancelled") << "at once";
    // Wakes without releasing: the blocked call must leave because of its cancel flag. The later
    // calls have other numbers and do not block.
    fixture.speech->wake();
    ASSERT_TRUE(fixture.wait_for_idle());
    const auto a = StoryRenderFixture::job("a");
    EXPECT_EQ(a->status, "cancelled");
    EXPECT_EQ(a->error, std::nullopt) << "the render's cancellation text is dropped";
    EXPECT_EQ(spoken(*fixture.speech), (std::vector<std::string>{"One", "Two", "Three", "Four"}));
}

// A failure text that mentions a cancellation, in whatever case, ends the job as cancelled and
// without an error; other texts are kept word for word.
TEST(StoryRenderQueue, AnErrorNamingACancellationEndsAsCancelled) {
    const struct {
        const char* failure;
        const char* status;
    } cases[] = {{"The engine was CANCELLED by its host.", "cancelled"},
                 {"The engine broke.", "failed"}};
    for (const auto& c : cases) {
        // A new fixture for each case, so that call numbers start at 1 and the queue is empty.
        StoryRenderFixture fixture;
        fixture.speech->fail_call = 1;
        fixture.speech->failure = c.failure;
        enqueue_story_render(fixture.app, request("x", "Ann: Hi"));
        ASSERT_TRUE(fixture.wait_for_idle());
        const auto job = StoryRenderFixture::job("x");
        EXPECT_EQ(job->status, c.status) << c.failure;
        // Wrapping "failed" in a std::string compares the characters; two const char pointers
        // would compare addresses.
        EXPECT_EQ(job->error, c.status == std::string("failed")
                                  ? std::optional<std::string>(c.failure)
                                  : std::nullopt);
        EXPECT_EQ(job->speaker, std::nullopt);
    }
}

TEST(StoryRenderQueue, ACancelDuringLineTwoKeepsThePreviousRender) {
    StoryRenderFixture fixture;
    test::render_now(fixture, request("before", "Ann: Old line"));
    const auto clips_json = test::project_dir(fixture, "tale") / "clips.json";
    const auto before = wim_dax::test::read_file(clips_json);
    const auto stories_before = story_wavs(fixture.stories());

    fixture.speech->block_call = 3;  // line 2 of the second render
    enqueue_story_render(fixture.app, request("r", "Ann: New one\nBob: New two\nAnn: Three"));
    ASSERT_TRUE(fixture.speech->wait_until_blocked());
    cancel_story_render_job(*fixture.app, "r");
    fixture.speech->wake();
    ASSERT_TRUE(fixture.wait_for_idle());
    EXPECT_EQ(StoryRenderFixture::job("r")->status, "cancelled");
    EXPECT_EQ(wim_dax::test::read_file(clips_json), before) << "byte for byte";
    EXPECT_EQ(story_wavs(fixture.stories()), stories_before) << "no story file";
    std::size_t line_one = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(test::project_dir(fixture, "tale") / "clips")) {
        line_one += entry.path().filename().string().starts_with("line-1-part-0-") ? 1 : 0;
    }
    EXPECT_EQ(line_one, 2u) << "the old and the new clip of line 1 stay";
}

TEST(StoryRenderQueue, AFailedThreadStartFailsTheWaitingJobsAndTheNextEnqueueTriesAgain) {
    StoryRenderFixture fixture;
    wim_dax::test::LogCapture logs;
    auto starter = std::make_shared<StoryRenderThreadStarter>();
    // Reports an error without running the function it is given, as when the system refuses a
    // thread.
    starter->start = [](threads::ThreadOptions, std::function<void()>) {
        return std::expected<void, std::string>(std::unexpected("no threads left"));
    };
    fixture.app->manage(starter);
    // Pushed, not enqueued, so it is already waiting when the failing start happens. Both jobs
    // must fail, since no worker is coming for them.
    story_render_queue().push({.request = request("waited", "Ann: Hi")});
    enqueue_story_render(fixture.app, request("new", "Ann: Hi"));
    for (const char* id : {"waited", "new"}) {
        const auto job = StoryRenderFixture::job(id);
        EXPECT_EQ(job->status, "failed") << id;
        EXPECT_EQ(job->error, "Story Studio render thread failed to start.") << id;
    }
    EXPECT_EQ(
        logs.count(log::Level::Warn, "Failed to start Story Studio render thread: no threads left"),
        1u);

    // The application holds the same starter object through the shared pointer, so replacing the
    // function here is enough; nothing is registered again.
    starter->start = threads::spawn_detached;
    enqueue_story_render(fixture.app, request("again", "Ann: Again"));
    ASSERT_TRUE(fixture.wait_for_idle());
    EXPECT_EQ(StoryRenderFixture::job("again"), std::nullopt) << "completed and removed";
    // The two failed jobs are not taken up again by the new worker.
    EXPECT_EQ(spoken(*fixture.speech), std::vector<std::string>{"Again"});
}

TEST(StoryRenderQueue, ASynchronousRenderRunsBesideTheQueueWithoutAJob) {
    StoryRenderFixture fixture;
    fixture.speech->block_call = 1;
    enqueue_story_render(fixture.app, request("queued", "Ann: Queued", "one"));
    ASSERT_TRUE(fixture.speech->wait_until_blocked());
    // Drops the events of the queued render, which is blocked and sends no more, so the counts
    // below belong to the synchronous one.
    fixture.events->clear();

    // Room for one answer lets the render deposit its result without waiting for a reader.
    auto [sender, receiver] = threads::make_bounded_channel<StoryRenderAnswer>(1);
    // The lambda refers to the fixture, so the thread is joined before the test goes on. It is
    // mutable because the sender is moved out of it. This render makes speech call 2, which
    // block_call does not hold.
    auto started =
        threads::spawn({.name = "http-api-story-render", .stack_size = kStoryRenderStackSize},
                       [&, sender = std::move(sender)]() mutable {
                           run_story_render_on_own_runtime(
                               fixture.app, request("sync", "Bob: Now", "two"),
                               std::make_shared<std::atomic<bool>>(false), std::move(sender));
                       });
    ASSERT_TRUE(started);
    const auto answer = receiver.recv_timeout(test::kPatience);
    started->join();
    // Two layers: the outer one is empty after a timeout, the inner one holds the output or the
    // render's error.
    ASSERT_TRUE(answer && *answer) << "the synchronous render answers";
    EXPECT_EQ((*answer)->line_count, 1u);
    EXPECT_EQ(fixture.events->count("story-render-progress"), 4u);
    EXPECT_EQ(fixture.events->count("story-render-queue-updated"), 4u);
    // Every progress report also sends the job list, which must still show the blocked job alone:
    // the synchronous render adds no entry.
    for (const auto& snapshot : fixture.events->payloads("story-render-queue-updated")) {
        ASSERT_EQ(snapshot.size(), 1u);
        EXPECT_EQ(snapshot[0]["render_id"], "queued");
        EXPECT_EQ(snapshot[0]["status"], "rendering") << "unchanged by the other render";
    }
    EXPECT_EQ(fixture.events->count("story-audio-updated"), 0u);

    // A caller that has gone: the story is stored all the same.
    auto [gone_sender, gone_receiver] = threads::make_bounded_channel<StoryRenderAnswer>(1);
    { auto dropped = std::move(gone_receiver); }
    // The receiver was destroyed at the end of the block above, so the answer has nowhere to go.
    run_story_render_on_own_runtime(fixture.app, request("orphan", "Bob: Alone", "three"),
                                    std::make_shared<std::atomic<bool>>(false),
                                    std::move(gone_sender));
    const auto items = load_story_audio_items();
    ASSERT_TRUE(items);
    EXPECT_TRUE(std::ranges::any_of(*items, [](const auto& item) { return item.id == "orphan"; }));
    // Without this the blocked worker would keep the fixture's destructor waiting.
    fixture.speech->release();
}

TEST(StoryRenderQueue, AHundredQueuedJobsAreAllKeptAndRenderedInOrder) {
    StoryRenderFixture fixture;
    fixture.speech->block_call = 1;
    fixture.speech->chunks = 1;
    std::vector<std::string> expected;
    for (int i = 0; i < 100; ++i) {
        const auto text = "Line " + std::to_string(i);
        expected.push_back(text);
        const auto result = enqueue_story_render(
            fixture.app, request("job-" + std::to_string(i), "Ann: " + text, std::nullopt));
        // Job 0 is still queued when its answer is made, so it gets 1. From then on it is being
        // rendered and job i has i - 1 jobs waiting ahead of it: job 5 stands behind jobs 1 to 4
        // and gets 5.
        EXPECT_EQ(result.queue_position, i == 0 ? 1u : static_cast<std::uint32_t>(i)) << i;
        // Makes sure the worker has taken job 0 before job 1 is added; otherwise job 1 could be
        // told 2.
        if (i == 0) {
            ASSERT_TRUE(fixture.speech->wait_until_blocked());
        }
    }
    EXPECT_EQ(story_render_jobs_snapshot().size(), 100u) << "nothing dropped";
    fixture.speech->release();
    ASSERT_TRUE(fixture.wait_for_idle());
    EXPECT_EQ(spoken(*fixture.speech), expected);
    EXPECT_TRUE(story_render_jobs_snapshot().empty());
}

TEST(StoryRenderQueue, TheWorkerThreadHasItsFullNameAndA64MiBStack) {
    StoryRenderFixture fixture;
    std::string name;
    std::size_t stack = 0;
    // The hook runs on the thread that renders, so it sees the worker's own name and stack. Both
    // variables are read only after the worker has ended.
    fixture.speech->on_call = [&](int) {
        name = threads::current_thread_name();
        stack = wim_dax::test::own_stack_size();
    };
    enqueue_story_render(fixture.app, request("r", "Ann: Hi"));
    ASSERT_TRUE(fixture.wait_for_idle());
    // At 19 characters this is longer than the 15 that Linux keeps for a thread name, so a
    // shortened name would fail here.
    EXPECT_EQ(name, "story-studio-render");
    EXPECT_GE(stack, kStoryRenderStackSize);
}

TEST(StoryRenderQueue, RepeatedRenderIdsEachKeepTheirOwnEnd) {
    {
        StoryRenderFixture fixture;
        auto broken = request("r1", "Ann: Hi");
        broken.cast = {};
        enqueue_story_render(fixture.app, broken);
        ASSERT_TRUE(fixture.wait_for_idle());
        // A different fault from the empty cast before, so the error text tells which of the two
        // requests the remaining entry belongs to.
        broken.cast = {{"Ann", "gone"}};
        enqueue_story_render(fixture.app, broken);
        ASSERT_TRUE(fixture.wait_for_idle());
        const auto jobs = story_render_jobs_snapshot();
        ASSERT_EQ(jobs.size(), 1u) << "the older ended entry gave way";
        EXPECT_EQ(jobs[0].status, "failed");
        EXPECT_EQ(jobs[0].error, "Voice preset for 'Ann' is no longer available.");
    }
    {
        StoryRenderFixture fixture;
        fixture.speech->block_call = 1;
        enqueue_story_render(fixture.app, request("busy", "Ann: Busy", "one"));
        ASSERT_TRUE(fixture.speech->wait_until_blocked());
        enqueue_story_render(fixture.app, request("r2", "Ann: Queued", "two"));
        // Shares its id with the queued job, but its progress must not be written to that job. It
        // runs on the test's thread as call 2, past the blocked worker, so "Sync" is spoken before
        // "Queued".
        const auto sync = run_story_render(*fixture.app, request("r2", "Bob: Sync", "three"),
                                           std::make_shared<std::atomic<bool>>(false));
        ASSERT_TRUE(sync) << sync.error();
        EXPECT_EQ(StoryRenderFixture::job("r2")->status, "queued") << "the worker still takes it";
        EXPECT_EQ(StoryRenderFixture::job("r2")->current_line, 0u);
        fixture.speech->release();
        ASSERT_TRUE(fixture.wait_for_idle());
        EXPECT_EQ(spoken(*fixture.speech), (std::vector<std::string>{"Busy", "Sync", "Queued"}));
        EXPECT_TRUE(story_render_jobs_snapshot().empty());
    }
    {
        StoryRenderFixture fixture;
        fixture.speech->block_call = 1;
        enqueue_story_render(fixture.app, request("r3", "Ann: First", "one"));
        ASSERT_TRUE(fixture.speech->wait_until_blocked());
        // The first "r3" is still being rendered, so it must not give way to the second as an
        // ended entry would; both are spoken.
        enqueue_story_render(fixture.app, request("r3", "Ann: Second", "two"));
        fixture.speech->release();
        ASSERT_TRUE(fixture.wait_for_idle());
        EXPECT_EQ(spoken(*fixture.speech), (std::vector<std::string>{"First", "Second"}));
        EXPECT_TRUE(story_render_jobs_snapshot().empty());
    }
}

TEST(StoryRenderQueue, ARenderThatThrowsFailsItsJobAndTheWorkerGoesOn) {
    StoryRenderFixture fixture;
    fixture.speech->on_call = [](int number) {
        if (number == 1) {
            throw std::runtime_error("engine exploded");
        }
    };
    // Holds the worker in the second job, which shows that the same run survived the exception and
    // lets the first job's end be read.
    fixture.speech->block_call = 2;
    enqueue_story_render(fixture.app, request("first", "Ann: One"));
    enqueue_story_render(fixture.app, request("second", "Ann: Two"));
    ASSERT_TRUE(fixture.speech->wait_until_blocked());
    EXPECT_EQ(StoryRenderFixture::job("first")->status, "failed");
    EXPECT_EQ(StoryRenderFixture::job("first")->error,
              "Story rendering stopped unexpectedly: engine exploded");
    fixture.speech->release();
    ASSERT_TRUE(fixture.wait_for_idle());
    EXPECT_EQ(StoryRenderFixture::job("second"), std::nullopt) << "completed";

    // The worker has ended by now, so this also checks that an earlier exception does not keep a
    // new one from starting.
    enqueue_story_render(fixture.app, request("third", "Ann: Three"));
    ASSERT_TRUE(fixture.wait_for_idle());
    EXPECT_EQ(spoken(*fixture.speech), (std::vector<std::string>{"One", "Two", "Three"}));
}

TEST(StoryRenderQueue, ACancelAfterTheStoryWasStoredStillAnnouncesTheLibrary) {
    StoryRenderFixture fixture;
    // Cancels from within the "complete" report, the narrow gap in which the story is already
    // stored but its job has not ended.
    fixture.app->listen("story-render-progress", [&](const nlohmann::json& payload) {
        if (payload["status"] == "complete") {
            cancel_story_render_job(*fixture.app, "late");
        }
    });
    enqueue_story_render(fixture.app, request("late", "Ann: Hi"));
    ASSERT_TRUE(fixture.events->wait_for("story-audio-updated", 1, test::kPatience));
    ASSERT_TRUE(fixture.wait_for_idle());
    const auto job = StoryRenderFixture::job("late");
    ASSERT_TRUE(job);
    // The cancel wins over the completion, so the job stays listed; the library has gained a story
    // all the same, and its pages must hear of it once.
    EXPECT_EQ(job->status, "cancelled");
    EXPECT_EQ(job->error, std::nullopt);
    EXPECT_EQ(fixture.events->count("story-audio-updated"), 1u);
    const auto items = load_story_audio_items();
    ASSERT_TRUE(items);
    EXPECT_TRUE(std::ranges::any_of(*items, [](const auto& item) { return item.id == "late"; }));
}

}  // namespace
}  // namespace wim_dax::story_studio
