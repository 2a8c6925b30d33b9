// Dictations from a push-to-talk press of `transcribe` through the real coordinator, action,
// pipeline and paste step, recognised by pocketsphinx from a recorded voice.
#include <gtest/gtest.h>

#include "actions/pipeline/end_to_end_fixture.h"

namespace wim_dax::actions::pipeline::test {
namespace {

// Keeps just the step names, so a whole key sequence can be compared in one expectation; the
// clipboard a stroke saw is checked separately.
std::vector<std::string> steps_of(const std::vector<KeyWitness::Stroke>& strokes) {
    std::vector<std::string> steps;
    for (const auto& stroke : strokes)
        steps.push_back(stroke.step);
    return steps;
}

// nlohmann::json keeps object keys sorted by default, so the names come out alphabetically and an
// expected list has to be written in that order.
std::vector<std::string> keys_of(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

TEST(EndToEnd, PushToTalkDictationIsPastedStoredAndTheNextPressStartsAgain) {
    EndToEndHarness e;
    ASSERT_TRUE(e.push_to_talk(1));

    const auto strokes = e.witness.strokes();
    EXPECT_EQ(steps_of(strokes),
              (std::vector<std::string>{"press Command", "click key 55", "release Command"}));
    // Fatal, because strokes[1] is read next and would be out of bounds after a shorter sequence.
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_EQ(strokes[1].clipboard, kGoForwardText) << "the clipboard when V was pressed";

    const auto rows = e.h.rows();
    ASSERT_EQ(rows.size(), 1u);
    const HistoryRow& row = rows[0];
    EXPECT_EQ(row.transcription_text, kGoForwardText);
    EXPECT_EQ(row.pasted_text, row.transcription_text);
    const auto recording_file = e.h.history->recordings_dir() / row.file_name;
    ASSERT_TRUE(std::filesystem::is_regular_file(recording_file)) << recording_file;
    // Compares bytes with a count of samples, so the file must hold more than one byte per sample.
    EXPECT_GT(std::filesystem::file_size(recording_file), e.recording.size());
    // At 16000 samples a second, 24000 samples give 1500 ms. Multiplying before the integer
    // division keeps the part below a full second.
    EXPECT_EQ(row.duration_ms, static_cast<std::int64_t>(e.recording.size() * 1000 / 16000));
    EXPECT_EQ(row.field_snapshot_status, "pending");
    ASSERT_TRUE(row.screen_context_metadata);
    const auto& metadata = *row.screen_context_metadata;
    EXPECT_EQ(keys_of(metadata),
              (std::vector<std::string>{"active_app_bundle_id", "active_app_name",
                                        "asr_prompt_biasing_used", "cache_age_ms", "capture_status",
                                        "changed_output", "dictation_intent", "sent_externally",
                                        "source", "spoken_retraction", "summary"}));
    EXPECT_EQ(metadata["active_app_bundle_id"], "org.example.editor");
    EXPECT_EQ(metadata["dictation_intent"], "dictate");
    EXPECT_EQ(metadata["sent_externally"], false);
    // A lower bound, since the stored row and its pending mark can each announce an update.
    EXPECT_GE(e.h.d.events->count("history-updated"), 1u);
    EXPECT_EQ(e.h.d.tray->states().back(), dictation::TrayState::Idle);

    // The coordinator is free: the next press records again and its run ends as well.
    ASSERT_TRUE(e.push_to_talk(2));
    const auto after = e.h.rows();
    // Rows come oldest first, so the second dictation is after[1].
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].pasted_text, kGoForwardText);
    EXPECT_EQ(e.input->finished(), 2);
}

TEST(EndToEnd, ARecordingWithoutSpeechLeavesNoTraceAndFreesTheCoordinator) {
    EndToEndHarness e;
    // Two seconds of pure zeros at 16 kHz, so the recogniser has nothing to hear.
    e.recording.assign(32000, 0.0f);
    ASSERT_TRUE(e.push_to_talk(1));
    EXPECT_TRUE(e.witness.strokes().empty());
    EXPECT_TRUE(e.h.rows().empty());
    EXPECT_EQ(e.h.d.tray->states().back(), dictation::TrayState::Idle);

    // The same harness goes on with the voice recording, so anything the silent run left behind
    // would show up in this one.
    e.recording = read_pcm16(kGoForwardRecording);
    ASSERT_TRUE(e.push_to_talk(2));
    const auto rows = e.h.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].pasted_text, kGoForwardText) << "heard as if nothing came before";
}

}  // namespace
}  // namespace wim_dax::actions::pipeline::test
