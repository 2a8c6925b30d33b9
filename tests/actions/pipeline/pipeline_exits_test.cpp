// The early exits of a dictation run: no recording, nothing recognised, a failed recognition,
// and the padding a short tap gets before it is recognised.

#include <gtest/gtest.h>

#include "actions/pipeline/pipeline_fixture.h"
#include "support/log_capture.h"

namespace wim_dax::actions::pipeline::test {
namespace {

using dictation::TrayState;

// No record call comes before run, so the stop finds no recording to take samples from.
TEST(DictationPipeline, StopWithoutRecordingPutsOverlayAndTrayToRest) {
    PipelineHarness h;
    // The live preview of the dictation that started.
    const stt::PartialSession live{.binding_id = "transcribe", .session_number = 1};
    // The manager's copy and the local one share the stop flag through a pointer, so a stop raised
    // on the manager's copy can be read from live after the state has been cleared.
    h.manager->state().partial_session = live;
    h.run();
    EXPECT_TRUE(live.stop->load());
    EXPECT_FALSE(h.manager->state().partial_session.has_value());
    EXPECT_TRUE(h.overlay_hidden());
    EXPECT_EQ(h.d.tray->states(), std::vector<TrayState>{TrayState::Idle});
    EXPECT_TRUE(h.stt.loader->engines->recorded().empty());
    EXPECT_TRUE(h.keys().empty());
    EXPECT_TRUE(h.rows().empty());
    EXPECT_EQ(h.coordinator->finished, 1);
}

// One letter or digit is enough for delivery, and letters outside ASCII count too. Punctuation and
// blanks alone leave no row, no key stroke and no error event.
TEST(DictationPipeline, ResultWithoutLetterOrDigitEndsSilently) {
    struct Case {
        const char* text;
        bool delivered;
    };
    const Case cases[] = {
        {"", false},  {"...", false},         {" ,;", false},    {"\u00bf\u2026?", false},
        {"42", true}, {"\u65e5\u672c", true}, {"\u00e9.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PipelineHarness h;
        h.say(c.text);
        h.dictate();
        EXPECT_EQ(h.rows().size(), c.delivered ? 1u : 0u);
        EXPECT_EQ(h.keys().empty(), !c.delivered);
        EXPECT_EQ(h.d.events->count("history-updated") > 0, c.delivered);
        EXPECT_EQ(h.d.events->count("recording-error"), 0u);
        // After a delivery the paste step asks the main thread to hide the overlay.
        h.d.settle();
        EXPECT_TRUE(h.overlay_hidden());
        // The vector comparison also fixes the count: the tray goes to Idle exactly once, whether
        // or not text was delivered.
        EXPECT_EQ(h.d.tray->states(), std::vector<TrayState>{TrayState::Idle});
        EXPECT_EQ(h.coordinator->finished, 1);
    }
}

TEST(DictationPipeline, FailedRecognitionIsReportedAndItsRecordingKept) {
    struct Case {
        const char* name;
        stt::testing::Script script;
        const char* error;
    };
    // The message adds its own full stop after the error, so one that already ends the error is
    // dropped: "The model exploded." is reported as "The model exploded. Your recording was
    // saved", not with two stops. A thrown exception gets a different prefix from an error the
    // engine returns.
    const Case cases[] = {
        {"engine error",
         {.error = "model exploded"},
         "Whisper transcription failed: inference error: model exploded"},
        {"engine error that ends its sentence",
         {.error = "The model exploded."},
         "Whisper transcription failed: inference error: The model exploded"},
        {"engine throws",
         {.exception = "worker crashed"},
         "Transcription worker failed: worker crashed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineHarness h;
        h.script(c.script);
        h.dictate();

        // Comparing the whole list means that a second report of the same failure would fail the
        // test too.
        EXPECT_EQ(
            h.payloads("recording-error"),
            std::vector<nlohmann::json>{fmt::format(
                "Transcription failed: {}. Your recording was saved to Recent History.", c.error)});
        const auto rows = h.rows();
        // ASSERT rather than EXPECT, because the lines below index rows[0].
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].transcription_text, "");
        // No value means the column is NULL: nothing was pasted, which differs from the empty
        // transcription text above.
        EXPECT_EQ(rows[0].pasted_text, std::nullopt);
        EXPECT_EQ(rows[0].duration_ms, 1000);
        EXPECT_TRUE(
            std::filesystem::is_regular_file(h.history->recordings_dir() / rows[0].file_name));
        EXPECT_TRUE(h.snapshots->started.empty());
        EXPECT_TRUE(h.keys().empty());
        EXPECT_TRUE(h.overlay_hidden());
        EXPECT_EQ(h.d.tray->states(), std::vector<TrayState>{TrayState::Idle});
        EXPECT_EQ(h.coordinator->finished, 1);
    }
}

// Unlike an engine failure, this ends with a log line only: no error event and no history row,
// though the overlay, tray and coordinator are still released.
TEST(DictationPipeline, RecognitionWithoutAWorkerThreadEndsTheRun) {
    PipelineHarness h;
    wim_dax::test::LogCapture logs;
    h.edit_services = [](PipelineServices& s) {
        // Returning false without calling the task stands for a thread that could not be started,
        // so the engine never sees the samples.
        s.spawn_blocking = [](std::function<void()>) { return false; };
    };
    h.say("hello world");
    h.dictate();
    EXPECT_TRUE(logs.contains("OS can't spawn worker thread: "));
    EXPECT_TRUE(h.stt.loader->engines->recorded().empty());
    EXPECT_EQ(h.d.events->count("recording-error"), 0u);
    EXPECT_TRUE(h.rows().empty());
    EXPECT_TRUE(h.overlay_hidden());
    EXPECT_EQ(h.d.tray->states(), std::vector<TrayState>{TrayState::Idle});
    EXPECT_EQ(h.coordinator->finished, 1);
}

TEST(DictationPipeline, ShortTapIsPaddedBeforeRecognition) {
    struct Case {
        std::size_t recorded;
        std::optional<std::size_t> recognised;    // none: no engine call
        std::optional<std::int64_t> duration_ms;  // none: nothing stored
    };
    // Recordings of 1 to 15999 samples grow to 20000, while 16000 and more stay as they are. At 16
    // samples per millisecond 20000 gives 1250 ms, and 16001 gives 1000 ms because the fraction is
    // cut off. An empty recording reaches neither the engine nor the history.
    const Case cases[] = {
        {1, 20000, 1250},     {8000, 20000, 1250},  {15999, 20000, 1250},
        {16000, 16000, 1000}, {16001, 16001, 1000}, {0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded);
        PipelineHarness h;
        h.say("hello world");
        // Calls record and run separately because dictate has a fixed length of 16000 samples.
        h.record(std::vector<float>(c.recorded, 0.05f));
        h.run();
        const auto calls = h.stt.loader->engines->recorded();
        ASSERT_EQ(calls.size(), c.recognised ? 1u : 0u);
        if (c.recognised) {
            EXPECT_EQ(calls[0].samples, *c.recognised);
        }
        const auto rows = h.rows();
        ASSERT_EQ(rows.size(), c.duration_ms ? 1u : 0u);
        if (c.duration_ms) {
            // The stored duration is that of the padded audio: 8000 recorded samples give 1250 ms,
            // not 500.
            EXPECT_EQ(rows[0].duration_ms, c.duration_ms);
        }
        EXPECT_EQ(h.coordinator->finished, 1);
    }
}

}  // namespace
}  // namespace wim_dax::actions::pipeline::test
