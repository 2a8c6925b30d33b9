// A cancelled dictation leaves no trace: at whichever checkpoint the cancellation is seen, the
// run ends without a paste, a result event or a history row, and frees the coordinator once.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "actions/pipeline/pipeline_fixture.h"
#include "actions/pipeline/refining_service.h"
#include "settings/field/translation_destination_mode.h"
#include "support/log_capture.h"

namespace wim_dax::actions::pipeline::test {
namespace {

using dictation::Dictate;
using dictation::RewriteSelection;

// What must be set up so that the run reaches the checkpoint.
enum class Road { Plain, EngineFails, Refined, TranslationPreview, Rewrite };

// The label does two jobs: it names the case in a failure message and it is the checkpoint text
// that cancel_at is compared with. It must therefore match the pipeline's own wording exactly. A
// label that no checkpoint uses would cancel nothing, and the search through h.checkpoints would
// fail.
struct CancelCase {
    const char* label;
    Road road;
};

// Events that would tell the user about a result of the run.
constexpr std::string_view kResultEvents[] = {
    "recording-error", "translation-error",   "rewrite-error",
    "history-updated", "history-save-failed", "post-process-preview-request"};

// Has to run before the run starts, because the services of a run copy values such as
// preview_limit when they are put together. The refiner belongs to the caller and must live as
// long as the run that talks to it.
void prepare(PipelineHarness& h, RefiningService& refiner, Road road) {
    // Words the route analysis sends to the model, with a filler to clean.
    h.say("um hello there my friend");
    switch (road) {
        case Road::Plain:
            break;
        case Road::EngineFails:
            // say is itself a script call that carries only text, so this later script takes the
            // place of the words above.
            h.script({.error = "model exploded"});
            break;
        case Road::Refined:
        case Road::Rewrite:
            // Both roads need the same refinement settings. What separates them is the mode that
            // mode_for picks, not the setup.
            h.change([&](settings::AppSettings& s) { refiner.configure(s); });
            break;
        case Road::TranslationPreview:
            // With an answer scripted, the harness returns it for whatever text and settings come
            // in. Without one the text would come back unchanged, with no translated_text to
            // preview.
            h.translation->answer =
                text_rules::TranslationOutcome{.source_text = "um hello there my friend",
                                               .text = "hallo mein Freund",
                                               .translated_text = "hallo mein Freund"};
            h.change([](settings::AppSettings& s) {
                settings::field::translation_destination_mode(s) =
                    settings::TranslationDestinationMode::PreviewThenPaste;
            });
            // Unanswered, the preview ends at once.
            h.preview_limit = std::chrono::milliseconds(1);
            break;
    }
}

// Only Refined asks for post-processing. Plain, EngineFails and TranslationPreview all become a
// Dictate with post_process false, and Rewrite brings its selected text along in the mode.
dictation::DictationMode mode_for(Road road) {
    if (road == Road::Rewrite)
        return RewriteSelection{{.text = "the quarterly numbers look fine"}};
    return Dictate{.post_process = road == Road::Refined};
}

TEST(DictationPipeline, CancellationAtEachCheckpointLeavesNoTrace) {
    const CancelCase cases[] = {
        {"before transcription", Road::Plain},
        {"after transcription failure", Road::EngineFails},
        {"after transcription", Road::Plain},
        {"after language conversion", Road::Plain},
        {"before translation", Road::Plain},
        {"after translation", Road::Plain},
        {"before post-processing", Road::Refined},
        {"after post-processing", Road::Refined},
        {"before post-process preview", Road::Refined},
        {"after post-process preview", Road::Refined},
        {"before translation preview", Road::TranslationPreview},
        {"after translation preview", Road::TranslationPreview},
        {"before selection rewrite", Road::Rewrite},
        {"after selection rewrite", Road::Rewrite},
        {"before paste setup", Road::Plain},
    };
    // Each case gets a new harness, since checkpoints, events, rows and the finished count add up
    // over the life of one.
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.label);
        PipelineHarness h;
        RefiningService refiner(h);
        prepare(h, refiner, c.road);
        // Must be set before run: the cancellation is raised from inside the checkpoint callback,
        // on the pipeline's own path, so there is no timing to get right.
        h.cancel_at = c.label;
        h.record(std::vector<float>(16000, 0.05f));
        h.run(mode_for(c.road));

        // Guards the checks below. They mostly look for things that are absent, so a run that
        // ended early for some other reason would satisfy many of them without ever reaching the
        // checkpoint under test.
        EXPECT_NE(std::ranges::find(h.checkpoints, c.label), h.checkpoints.end());
        EXPECT_TRUE(h.keys().empty());
        EXPECT_TRUE(h.rows().empty());
        // The sound file must be gone as well as the row. The is_empty call throws if the folder
        // does not exist, so this also relies on the folder being there.
        EXPECT_TRUE(std::filesystem::is_empty(h.history->recordings_dir()));
        EXPECT_EQ(h.coordinator->finished, 1);
        for (const std::string_view event : kResultEvents) {
            // The one event that may appear: the translation preview has already been requested by
            // the time the checkpoint after it is reached, so exactly one request is expected
            // there. The string_view makes the label compare by content instead of by pointer.
            const bool shown_before = c.road == Road::TranslationPreview &&
                                      event == "post-process-preview-request" &&
                                      c.label == std::string_view("after translation preview");
            EXPECT_EQ(h.d.events->count(event), shown_before ? 1u : 0u) << event;
        }
        // Only a failed recognition puts the overlay and the tray back to rest either way.
        const bool rests = c.road == Road::EngineFails;
        EXPECT_EQ(h.d.tray->states().empty(), !rests);
        EXPECT_EQ(h.overlay_hidden(), rests);
    }
}

// Covers the gap between posting the paste step and the main thread running it. The pipeline has
// returned by then, so the cancellation has to be noticed by the posted step itself.
TEST(DictationPipeline, CancellationSeenOnTheMainThreadStopsThePaste) {
    PipelineHarness h;
    wim_dax::test::LogCapture logs;
    h.say("hello world");
    // Setting this hook also makes run hold the main thread, so the cancellation lands before the
    // paste step can start.
    h.before_main_thread = [&] { h.manager->cancel_processing_runs(); };
    h.dictate();

    // The last recorded checkpoint shows that the pipeline got through its own checks uncancelled.
    // The later check on the main thread is not recorded as a checkpoint, which is why the log is
    // searched for it.
    EXPECT_EQ(h.checkpoints.back(), "before paste setup");
    EXPECT_TRUE(logs.contains("Skipping dictation pipeline step 'before main-thread paste'"));
    EXPECT_TRUE(h.keys().empty());
    EXPECT_TRUE(h.rows().empty());
    EXPECT_EQ(h.d.events->count("history-updated"), 0u);
    EXPECT_TRUE(h.d.tray->states().empty());
    EXPECT_EQ(h.coordinator->finished, 1);
}

// A gate holds the run inside a blocking call while the test thread cancels. The call still
// completes, and its result is dropped at the checkpoint that follows.
TEST(DictationPipeline, CancellationDuringAnAwaitTakesEffectAtTheNextCheckpoint) {
    struct Case {
        const char* name;
        bool refined;
        const char* ends_at;
    };
    const Case cases[] = {
        {"while recognising", false, "after transcription"},
        {"while the model refines", true, "after post-processing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineHarness h;
        RefiningService refiner(h);
        // Shared, because the server handler or the engine script keeps a copy next to the one
        // used here.
        auto gate = std::make_shared<stt::testing::Gate>();
        if (c.refined) {
            h.change([&](settings::AppSettings& s) { refiner.configure(s); });
            refiner.server.on("POST", kChatPath, [gate](const wim_dax::test::ReceivedRequest&) {
                gate->wait_open();
                return RefiningService::reply("Hello.");
            });
            h.say("um hello there my friend");
        } else {
            h.script({.text = "um hello there my friend", .gate = gate});
        }
        h.record(std::vector<float>(16000, 0.05f));
        // The run needs a thread of its own: it blocks until the gate opens, and this thread is
        // the one that opens it.
        std::thread run([&] { h.run(Dictate{.post_process = c.refined}); });
        // The result is only kept here and asserted after the join. A failing ASSERT returns from
        // the test, and destroying a std::thread that is still joinable terminates the process.
        const bool waiting = gate->wait_entered();
        // Sits between wait_entered and open so that the cancellation falls inside the awaited
        // call, neither before it nor after it.
        h.manager->cancel_processing_runs();
        gate->open();
        run.join();
        ASSERT_TRUE(waiting);

        EXPECT_EQ(h.checkpoints.back(), c.ends_at);
        // Cancelling does not undo or repeat the recognition: the engine was called once in both
        // cases, and the model only in the refined one.
        EXPECT_EQ(h.stt.loader->engines->recorded().size(), 1u);
        EXPECT_EQ(refiner.chats().size(), c.refined ? 1u : 0u);
        EXPECT_TRUE(h.keys().empty());
        EXPECT_TRUE(h.rows().empty());
        EXPECT_EQ(h.d.events->count("history-updated"), 0u);
        EXPECT_EQ(h.coordinator->finished, 1);
    }
}

}  // namespace
}  // namespace wim_dax::actions::pipeline::test
