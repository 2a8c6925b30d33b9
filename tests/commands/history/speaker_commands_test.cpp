// Speaker labels, names and the analysis, as the history page calls them.
#include <thread>

#include <gtest/gtest.h>

#include "history_commands_fixture.h"
#include "settings/field/file_transcription_diarization_model_id.h"

namespace wim_dax::commands::history::test {
namespace {

using nlohmann::json;

// Tests the speaker commands: giving names to speakers, showing or hiding their labels, and
// running the analysis on an entry. Names are stored as JSON beside the segments, and the readable
// transcript is built again from both. The analysis test is the only one with a second thread: it
// holds the scripted transcriber in the middle of a run, calls other commands meanwhile, and then
// lets the run finish.
constexpr std::string_view kSegments =
    R"([{"speaker_id":"SPEAKER_00","start_ms":0,"end_ms":900,"text":"Hi","confidence":0.9},)"
    R"({"speaker_id":"SPEAKER_01","start_ms":900,"end_ms":2000,"text":"Hello"},)"
    R"({"speaker_id":"SPEAKER_00","start_ms":2000,"end_ms":2600,"text":"Bye","extra":1}])";

class SpeakerCommands : public HistoryCommandsTest {};

TEST_F(SpeakerCommands, NamesRelabelTheStoredTranscript) {
    struct Case {
        std::string name;
        std::optional<std::string_view> segments;
        json names;
        std::string stored_names;
        std::string transcript;
    };
    // A speaker without a name appears as a number, SPEAKER_00 as "Speaker 1" and SPEAKER_01 as
    // "Speaker 2". A missing confidence or an unknown key does no harm, but a segment without
    // times makes the list unreadable. When the segments cannot be used, the names are still saved
    // and the old transcript stays.
    const std::vector<Case> cases = {
        {"one speaker named",
         kSegments,
         {{"SPEAKER_01", "Ana"}},
         R"({"SPEAKER_01":"Ana"})",
         "Speaker 1: Hi\nAna: Hello\nSpeaker 1: Bye"},
        {"no names", kSegments, json::object(), "{}",
         "Speaker 1: Hi\nSpeaker 2: Hello\nSpeaker 1: Bye"},
        {"unreadable segments",
         R"([{"speaker_id":"SPEAKER_00","text":"Hi"}])",
         {{"SPEAKER_00", "Bo"}},
         R"({"SPEAKER_00":"Bo"})",
         "old transcript"},
        {"segments that are no JSON",
         "not json",
         {{"SPEAKER_00", "Bo"}},
         R"({"SPEAKER_00":"Bo"})",
         "old transcript"},
        {"no segments",
         std::nullopt,
         {{"SPEAKER_00", "Bo"}},
         R"({"SPEAKER_00":"Bo"})",
         "old transcript"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<wim_dax::history::test_support::Column> columns = {
            {"speaker_transcript_text", "old transcript"}};
        // For the case without segments the column is left out of the row altogether, which is not
        // the same as storing an empty text.
        if (c.segments) {
            columns.emplace_back("speaker_segments_json", *c.segments);
        }
        const auto id = insert_row(columns);
        events_.clear();
        const auto entry =
            ok("update_history_entry_speaker_display_names", {{"id", id}, {"names", c.names}});
        // The command answers with the updated entry, so the same values are checked twice, in the
        // answer and in the row.
        EXPECT_EQ(entry["id"], id);
        EXPECT_EQ(entry["speaker_display_names_json"], c.stored_names);
        EXPECT_EQ(entry["speaker_transcript_text"], c.transcript);
        EXPECT_EQ(text_column(id, "speaker_display_names_json"), c.stored_names);
        EXPECT_EQ(text_column(id, "speaker_transcript_text"), c.transcript);
        EXPECT_EQ(updates(), 1u);
    }
}

TEST_F(SpeakerCommands, NamesForAMissingEntryFailAfterTheAnnouncement) {
    EXPECT_EQ(failure("update_history_entry_speaker_display_names",
                      {{"id", 999}, {"names", {{"SPEAKER_00", "Ana"}}}}),
              "History entry not found: 999");
    // The event is already out when the command fails, so an error from this command does not mean
    // that the page was told nothing.
    EXPECT_EQ(updates(), 1u);
}

TEST_F(SpeakerCommands, LabelsHiddenThenShownAnnounceEachTime) {
    const auto id = insert_row({});
    EXPECT_EQ(ok("update_history_entry_speaker_labels_visible", {{"id", id}, {"visible", false}}),
              nullptr);
    EXPECT_EQ(integer_column(id, "speaker_labels_visible"), 0);
    EXPECT_EQ(ok("update_history_entry_speaker_labels_visible", {{"id", id}, {"visible", true}}),
              nullptr);
    EXPECT_EQ(integer_column(id, "speaker_labels_visible"), 1);
    EXPECT_EQ(updates(), 2u);
}

TEST_F(SpeakerCommands, AnalysisRefusesASecondWhileOneRunsAndKeepsNamesGivenMeanwhile) {
    change([](settings::AppSettings& s) {
        settings::field::file_transcription_diarization_model_id(s) = "pyannote";
    });
    const auto id = insert_row({{"speaker_display_names_json", R"({"SPEAKER_01":"Ana"})"}});
    // The scripted answer has to be queued before the analysis starts, since the transcriber hands
    // it out when it is called.
    transcriber_.answers.push_back(wim_dax::history::TranscriptionFileResult{
        .speaker_segments = {{"SPEAKER_00", 0, 900, "Hi", 0.9F},
                             {"SPEAKER_01", 900, 2000, "Hello", std::nullopt}}});
    // Holding must come before the thread starts; otherwise the first run could be over before the
    // second call, which would then not be refused.
    transcriber_.hold();
    // Starts as an error, so the test fails if the thread never stores an answer.
    platform::CommandResult first = std::unexpected(std::string("not answered"));
    std::thread running([&] { first = route("analyze_history_entry_speakers", {{"id", id}}); });
    // Waits until the first run is inside the transcriber, so the next call surely meets a running
    // analysis.
    transcriber_.wait_for_call();
    EXPECT_EQ(failure("analyze_history_entry_speakers", {{"id", id}}),
              "Speaker analysis is already running.");
    // Names given while the analysis runs label its result.
    ok("update_history_entry_speaker_display_names",
       {{"id", id}, {"names", {{"SPEAKER_00", "Bo"}, {"SPEAKER_01", "Ana"}}}});
    transcriber_.release();
    // The thread writes its answer into a local of this test, so it may be read only after the
    // join.
    running.join();
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ((*first)["speaker_status"], "complete");
    // The run began when only SPEAKER_01 had a name. Had it used the names from its start, the
    // first line would read "Speaker 1: Hi", and saving them would have lost "Bo".
    EXPECT_EQ((*first)["speaker_transcript_text"], "Bo: Hi\nAna: Hello");
    EXPECT_EQ((*first)["speaker_display_names_json"], R"({"SPEAKER_00":"Bo","SPEAKER_01":"Ana"})");
    EXPECT_EQ((*first)["speaker_count"], 2);

    EXPECT_EQ(failure("analyze_history_entry_speakers", {{"id", 999}}),
              "History entry not found: 999");
}

}  // namespace
}  // namespace wim_dax::commands::history::test
