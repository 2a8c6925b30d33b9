/*
 * Drives speaker analysis of history entries against a scripted transcriber and an in-memory model
 * catalogue, and checks transcript formatting, speaker labels and error texts on their own. The
 * fixture tests insert a row, queue answers, call the job, then compare the returned entry with
 * the stored columns, the recorded transcriber calls and the emitted events. Answers are used up
 * in order, so a test queues them before the job starts. The last test also goes through
 * save_entry with a threaded task runner and has to wait for it before reading the row.
 */
#include "history/speaker_analysis.h"

#include <gtest/gtest.h>

#include <thread>

#include "history/task_runner.h"
#include "history_fixture.h"
#include "settings/field/file_transcription_asr_model_id.h"
#include "settings/field/file_transcription_diarization_model_id.h"
#include "settings/field/history_auto_analyze_speakers_long_recordings_enabled.h"
#include "settings/field/history_auto_analyze_speakers_min_duration_ms.h"
#include "speech_analysis_fakes.h"

namespace wim_dax::history {
namespace {

using test_support::HistoryTest;

using test_support::FakeCatalog;
using test_support::ScriptedTranscriber;

// A successful transcriber answer that carries just these segments; the other result fields keep
// their defaults.
TranscriptionFileResult speakers(std::vector<SpeakerLabeledSegment> segments) {
    return {.speaker_segments = std::move(segments)};
}

// Ids count from zero while the shown labels count from one. The blanks around "Hi" tell trimmed
// transcript text from untouched stored segments, and the absent and the NaN confidence must both
// end up as null, since JSON has no NaN.
const std::vector<SpeakerLabeledSegment> kConversation = {
    {"SPEAKER_00", 0, 900, " Hi ", 0.9F},
    {"SPEAKER_01", 900, 2000, "Hello", std::nullopt},
    {"SPEAKER_00", 2000, 2600, "Bye", std::nanf("")},
};

class SpeakerAnalysisTest : public HistoryTest {
protected:
    // The members are already built when this body runs, so the services get pointers to live
    // fakes that the fixture keeps owning. "pyannote" is a diarization model in FakeCatalog;
    // without a known one the job refuses to start.
    SpeakerAnalysisTest() {
        services().file_transcriber = &transcriber_;
        services().analysis_catalog = &catalog_;
        change_settings([](auto& s) {
            settings::field::file_transcription_diarization_model_id(s) = "pyannote";
        });
    }

    ScriptedTranscriber transcriber_;
    FakeCatalog catalog_;
};

TEST_F(SpeakerAnalysisTest, StoresTheLabelledTranscriptAndKeepsTheNames) {
    // Names a speaker who does not occur in the conversation: the stored names must survive the
    // job, and the transcript falls back to numbered labels.
    const auto id = insert_row({{"speaker_display_names_json", R"({"SPEAKER_02":"Eve"})"}});
    transcriber_.answers.push_back(speakers(kConversation));
    // Drops what the setup emitted, so that the count at the end belongs to the job alone.
    events_.clear();
    auto entry = analyze_history_entry_speakers_job(manager(), id);
    ASSERT_TRUE(entry.has_value()) << entry.error();
    EXPECT_EQ(entry->speaker_status, SpeakerAnalysisStatus::Complete);
    EXPECT_EQ(entry->speaker_transcript_text, "Speaker 1: Hi\nSpeaker 2: Hello\nSpeaker 1: Bye");
    EXPECT_EQ(entry->speaker_count, 2);
    EXPECT_EQ(entry->speaker_model_id, "pyannote");
    EXPECT_EQ(entry->speaker_display_names_json, R"({"SPEAKER_02":"Eve"})");
    // The segments are stored with their blanks, and 0.9F has to print as 0.9 rather than as the
    // widened double 0.8999999761581421.
    EXPECT_EQ(entry->speaker_segments_json,
              R"([{"speaker_id":"SPEAKER_00","start_ms":0,"end_ms":900,"text":" Hi ",)"
              R"("confidence":0.9},{"speaker_id":"SPEAKER_01","start_ms":900,"end_ms":2000,)"
              R"("text":"Hello","confidence":null},{"speaker_id":"SPEAKER_00","start_ms":2000,)"
              R"("end_ms":2600,"text":"Bye","confidence":null}])");
    // A call is recorded as path, ASR model, diarization model and emotion model. This test
    // selects no ASR model, so the dictation engine's id is passed.
    ASSERT_EQ(transcriber_.calls.size(), 1u);
    EXPECT_EQ(transcriber_.calls[0][0], (recordings_dir() / entry->file_name).string());
    EXPECT_EQ(transcriber_.calls[0][1], "current_dictation_engine");
    EXPECT_EQ(transcriber_.calls[0][3], "no_emotion");
    EXPECT_EQ(events_.count("history-updated"), 2u);  // claimed, complete
}

TEST(SpeakerAnalysis, TranscriptLabelsAndTurns) {
    // A display name of blanks counts as no name, so SPEAKER_00 keeps its number.
    const SpeakerDisplayNames ana = {{"SPEAKER_01", "Ana"}, {"SPEAKER_00", "   "}};
    EXPECT_EQ(format_speaker_transcript(kConversation, ana).text,
              "Speaker 1: Hi\nAna: Hello\nSpeaker 1: Bye");
    // Neighbouring segments of one speaker become one line, joined by a blank. Ids are compared
    // trimmed, so " SPEAKER_00" continues the first turn, and a segment of blanks adds nothing to
    // the text.
    const std::vector<SpeakerLabeledSegment> merged = {{"SPEAKER_00", 0, 1, "one"},
                                                       {" SPEAKER_00", 1, 2, "two"},
                                                       {"SPEAKER_01", 2, 3, "  "},
                                                       {"SPEAKER_01", 3, 4, "three"}};
    EXPECT_EQ(format_speaker_transcript(merged, {}).text, "Speaker 1: one two\nSpeaker 2: three");
    // With one speaker the labels are left out, and a segment without an id does not count as a
    // second speaker.
    const std::vector<SpeakerLabeledSegment> alone = {{"SPEAKER_00", 0, 1, " a "}, {"", 1, 2, "b"}};
    const auto single = format_speaker_transcript(alone, {});
    EXPECT_EQ(single.text, "a b");
    EXPECT_EQ(single.speaker_count, 1u);
}

// A trailing number is raised by one, with the prefix in either case, with a blank for the
// underscore, or missing. Ids without a number come back unchanged, and an empty id becomes plain
// "Speaker".
TEST(SpeakerAnalysis, LabelTable) {
    // The large numbers pin the edges of 64 bits: 18446744073709551615 is still read as a number,
    // and its label is one more than 64 bits can hold, so a plain increment would wrap to 0. The
    // next number up is no longer parsed and is returned as it came.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"speaker_1", "Speaker 2"},
        {"Speaker 4", "Speaker 5"},
        {"7", "Speaker 8"},
        {"guest", "guest"},
        {"SPEAKER_A", "SPEAKER_A"},
        {"", "Speaker"},
        {"SPEAKER_-1", "Speaker 0"},
        {"SPEAKER_+3", "Speaker 4"},
        {"SPEAKER_9223372036854775807", "Speaker 9223372036854775808"},
        {"18446744073709551615", "Speaker 18446744073709551616"},
        {"18446744073709551616", "18446744073709551616"},
    };
    for (const auto& [id, label] : cases) {
        EXPECT_EQ(speaker_label(id, {}), label) << id;
    }
}

TEST(SpeakerAnalysis, ErrorsAreSimplified) {
    const std::string advice =
        "Speaker analysis failed. Retry Analyze speakers. If this keeps happening, choose a "
        "timestamp-capable File ASR model in Model Hub, or switch Speaker Isolation model.";
    // Known patterns are looked for in the whole text regardless of case, so a traceback on the
    // second line wins over the first line. Otherwise the first line that is not blank is used,
    // trimmed; 300 characters are cut to 240 plus an ellipsis.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Diarization MODEL REQUIRED", "Speaker Isolation model required"},
        {"line 1\nTRACEBACK (most recent call last)", advice},
        {"shapes cannot be broadcast together", advice},
        {"\n  \r\n  first real line \r\nsecond", "first real line"},
        {" \n\t ", "Speaker analysis failed."},
        {std::string(300, 'e'), std::string(240, 'e') + "\u2026"},
    };
    for (const auto& [raw, simple] : cases) {
        EXPECT_EQ(simplify_speaker_analysis_error(raw), simple) << raw;
    }
}

TEST_F(SpeakerAnalysisTest, RetriesOnceWithTheCurrentDictationEngine) {
    change_settings(
        [](auto& s) { settings::field::file_transcription_asr_model_id(s) = "parakeet-ts"; });
    const auto id = insert_row({});
    // The first answer fails the configured model and the second serves the retry; the order in
    // the queue decides which call gets which.
    transcriber_.answers.push_back(std::unexpected("decoder crashed"));
    transcriber_.answers.push_back(speakers(kConversation));
    ASSERT_TRUE(analyze_history_entry_speakers_job(manager(), id).has_value());
    ASSERT_EQ(transcriber_.calls.size(), 2u);
    EXPECT_EQ(transcriber_.calls[0][1], "parakeet-ts");
    EXPECT_EQ(transcriber_.calls[1][1], "current_dictation_engine");
    // whisper-plain is registered without timestamps, so asking for it yields parakeet-ts, which
    // is installed, ready and has them.
    EXPECT_EQ(choose_speaker_analysis_asr_model(manager(), "whisper-plain"), "parakeet-ts");
}

TEST_F(SpeakerAnalysisTest, FailuresAfterTheClaimAreStored) {
    const auto id = insert_row({});
    // No ASR model is configured, so the first call already uses the dictation engine and its
    // failure is not retried. That leaves the second answer for the second job.
    transcriber_.answers.push_back(std::unexpected("Traceback: boom"));
    transcriber_.answers.push_back(speakers({}));
    auto failed = analyze_history_entry_speakers_job(manager(), id);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with("Speaker analysis failed. Retry")) << failed.error();
    EXPECT_EQ(text_column(id, "speaker_status"), "failed");
    EXPECT_EQ(text_column(id, "speaker_error"), failed.error());
    // A failed row can be analyzed again. An answer without segments is a failure too, and its
    // message replaces the stored one.
    auto empty = analyze_history_entry_speakers_job(manager(), id);
    EXPECT_EQ(empty.error(),
              "Speaker analysis did not find any speech segments. Try a recording with clear "
              "speech.");
    EXPECT_EQ(text_column(id, "speaker_error"), empty.error());
}

TEST_F(SpeakerAnalysisTest, VanishedSeparationModelIsReplacedAndNothingIsTouched) {
    change_settings([](auto& s) {
        settings::field::file_transcription_diarization_model_id(s) = "gone-model";
    });
    const auto id = insert_row({});
    events_.clear();
    auto refused = analyze_history_entry_speakers_job(manager(), id);
    EXPECT_EQ(refused.error(), "Speaker Isolation model required");
    EXPECT_EQ(settings::field::file_transcription_diarization_model_id(settings_),
              "no_speaker_labels");
    // Replacing the setting announces it twice: first without a payload, then with the new values.
    const auto announced = events_.payloads("settings-changed");
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_TRUE(announced[0].is_null());
    EXPECT_EQ(announced[1]["file_transcription_diarization_model_id"], "no_speaker_labels");
    // The refusal comes before the row is claimed, so neither its status nor the history listeners
    // see anything of it.
    EXPECT_EQ(text_column(id, "speaker_status"), "not_analyzed");
    EXPECT_EQ(events_.count("history-updated"), 0u);
    EXPECT_TRUE(transcriber_.calls.empty());
}

TEST_F(SpeakerAnalysisTest, MissingEntryOrRecordingIsRefusedFirst) {
    EXPECT_EQ(analyze_history_entry_speakers_job(manager(), 99).error(),
              "History entry not found: 99");
    // With false the row exists but its recording does not, so the job gets past the first check
    // and stops at the second.
    const auto id = insert_row({{"file_name", "lost.wav"}}, false);
    EXPECT_EQ(analyze_history_entry_speakers_job(manager(), id).error(),
              "Recording file not found: lost.wav");
    EXPECT_EQ(text_column(id, "speaker_status"), "not_analyzed");
}

TEST_F(SpeakerAnalysisTest, SecondRequestIsRefusedWhileOneRuns) {
    const auto id = insert_row({});
    transcriber_.answers.push_back(speakers(kConversation));
    transcriber_.hold();
    // Written by the thread and read after join, which orders the two. The initial error shows up
    // if the job never assigns a result.
    std::expected<HistoryEntry, std::string> first = std::unexpected("not run");
    (void)manager();
    std::thread running([&] { first = analyze_history_entry_speakers_job(manager(), id); });
    // Once the transcriber has been called the first job holds its claim, so the second request is
    // refused whatever the thread timing.
    transcriber_.wait_for_call();
    EXPECT_EQ(analyze_history_entry_speakers_job(manager(), id).error(),
              "Speaker analysis is already running.");
    // Must come before join, which would otherwise wait for a job that is still held.
    transcriber_.release();
    running.join();
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->speaker_status, SpeakerAnalysisStatus::Complete);
}

TEST_F(SpeakerAnalysisTest, AutomaticAnalysisWaitsForLongRecordings) {
    change_settings([](auto& s) {
        settings::field::history_auto_analyze_speakers_long_recordings_enabled(s) = true;
        settings::field::history_auto_analyze_speakers_min_duration_ms(s) = 120000;
    });
    const auto short_one = insert_row({});
    const auto long_one = insert_row({});
    transcriber_.answers.push_back(speakers(kConversation));
    // The limit is inclusive: 119999 ms is one short and leaves the row alone, 120000 ms is
    // analyzed. One queued answer is therefore enough.
    auto_analyze_history_speakers(manager(), short_one, 119999);
    auto_analyze_history_speakers(manager(), long_one, 120000);
    EXPECT_EQ(text_column(short_one, "speaker_status"), "not_analyzed");
    EXPECT_EQ(text_column(long_one, "speaker_status"), "complete");

    ThreadTaskRunner tasks;
    services().tasks = &tasks;
    // Dropped so that the next manager() call builds one with the threaded runner.
    manager_.reset();
    transcriber_.answers.push_back(speakers(kConversation));
    auto saved = manager().save_entry({.samples = std::make_shared<std::vector<float>>(16000, 0.1F),
                                       .transcription_text = "long talk",
                                       .duration_ms = 200000});
    ASSERT_TRUE(saved.has_value()) << saved.error();
    // The analysis runs on another thread after save_entry returns, so reading the status earlier
    // would be a race.
    tasks.wait_idle();
    EXPECT_EQ(text_column(*saved, "speaker_status"), "complete");
}

}  // namespace
}  // namespace wim_dax::history
