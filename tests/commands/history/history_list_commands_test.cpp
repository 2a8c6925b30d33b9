// Listing the history and editing single entries, as the history page calls them.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include "history/history_entry.h"
#include "history_commands_fixture.h"
#include "platform/json/json_text.h"

namespace wim_dax::commands::history::test {
namespace {

using nlohmann::json;

// Checks how the history is listed and paged and how single entries are edited, including which
// edits announce themselves and which stay silent. Rows go in directly, commands are called by
// name, and the result is read back from the columns, so both the answer and the stored state are
// covered. Events are cleared between steps wherever a later count must stand for one call only.
// The last test sends arguments of the wrong type or range and expects the database file to stay
// the same.
class HistoryListCommands : public HistoryCommandsTest {};

TEST_F(HistoryListCommands, EmptyHistoryListsNothing) {
    EXPECT_EQ(ok("get_history_entries"), nlohmann::ordered_json::array());
    EXPECT_EQ(ok("get_latest_history_entry"), nullptr);
    // Comparing the dumped text, and not the parsed value, also fixes the order of the keys.
    EXPECT_EQ(ok("get_history_entries_page", {{"offset", 0}, {"limit", 20}}).dump(),
              R"({"entries":[],"total":0,"has_more":false})");
}

TEST_F(HistoryListCommands, PagesAndListsAreNewestFirstInTheEntryForm) {
    for (std::int64_t i = 0; i < 3; ++i) {
        const std::string text = fmt::format("take {}", i);
        // Timestamps rise with the loop, so the last row inserted is the newest and the expected
        // order is take 2, take 1, take 0.
        insert_row({{"timestamp", std::int64_t{1700000000} + i},
                    {"transcription_text", std::string_view(text)}});
    }
    // Offset 1 skips take 2 and limit 1 stops after take 1. One entry is left behind it, hence
    // has_more is true.
    const auto page = ok("get_history_entries_page", {{"offset", 1}, {"limit", 1}});
    ASSERT_EQ(page["entries"].size(), 1u) << page;
    EXPECT_EQ(page["entries"][0]["transcription_text"], "take 1");
    EXPECT_EQ(page["total"], 3);
    EXPECT_EQ(page["has_more"], true);
    // An offset equal to the total is no error: the page is empty, the total is still 3 and
    // nothing more follows.
    const auto past = ok("get_history_entries_page", {{"offset", 3}, {"limit", 5}});
    EXPECT_EQ(past["entries"], nlohmann::ordered_json::array());
    EXPECT_EQ(past["total"], 3);
    EXPECT_EQ(past["has_more"], false);

    const auto all = ok("get_history_entries");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["transcription_text"], "take 2");
    EXPECT_EQ(all[2]["transcription_text"], "take 0");
    // In this fresh database the third row has id 3, so the entry fetched by that id below is the
    // same one the latest and the first listed entry must match.
    const auto latest = ok("get_latest_history_entry");
    // The page's bytes are the HTTP interface's bytes of the same entry.
    const auto entry = manager_->get_entry(3).value().value();
    std::string body;
    ASSERT_TRUE(wim_dax::history::history_entry_api_json(entry, body));
    EXPECT_EQ(wim_dax::json::dump_json_text(latest), body);
    EXPECT_EQ(wim_dax::json::dump_json_text(all[0]), body);
}

TEST_F(HistoryListCommands, ToggleTwiceRestoresTheFlagAndAnnouncesEachTime) {
    const auto id = insert_row({});
    EXPECT_EQ(ok("toggle_history_entry_saved", {{"id", id}}), nullptr);
    EXPECT_EQ(integer_column(id, "saved"), 1);
    EXPECT_EQ(ok("toggle_history_entry_saved", {{"id", id}}), nullptr);
    EXPECT_EQ(integer_column(id, "saved"), 0);
    EXPECT_EQ(updates(), 2u);

    events_.clear();
    // Unlike a deletion, toggling an unknown id fails, and then no event is sent.
    EXPECT_EQ(failure("toggle_history_entry_saved", {{"id", 999}}), "Query returned no rows");
    EXPECT_EQ(updates(), 0u);
}

TEST_F(HistoryListCommands, SnapshotAnnouncesAndTranscriptionEditDoesNot) {
    const auto id = insert_row({{"post_processed_text", "Refined."}, {"display_title", "Kept"}});
    // The text is stored with its outer spaces, and the status moves to captured in the same call.
    EXPECT_EQ(ok("update_field_snapshot", {{"id", id}, {"snapshotText", " seen "}}), nullptr);
    EXPECT_EQ(text_column(id, "field_snapshot_text"), " seen ");
    EXPECT_EQ(text_column(id, "field_snapshot_status"), "captured");
    EXPECT_EQ(updates(), 1u);

    events_.clear();
    // A blank text is accepted as it is. The refined text and the title must survive, as the edit
    // touches the raw transcription and leaves what was derived from it alone.
    EXPECT_EQ(ok("update_history_entry_transcription", {{"id", id}, {"text", "  "}}), nullptr);
    EXPECT_EQ(text_column(id, "transcription_text"), "  ");
    EXPECT_EQ(text_column(id, "post_processed_text"), "Refined.");
    EXPECT_EQ(text_column(id, "display_title"), "Kept");
    // An unknown id is answered with success here, but no row may be created for it; the row count
    // below holds that.
    EXPECT_EQ(ok("update_history_entry_transcription", {{"id", 999}, {"text", "x"}}), nullptr);
    EXPECT_EQ(row_count(), 1);
    EXPECT_EQ(updates(), 0u);
}

TEST_F(HistoryListCommands, ATranscriptWrittenIntoAnUnfinishedEntryFinishesIt) {
    // The entry starts with an empty text and the unfinished status; writing the text has to
    // change both, or the entry would still count as unfinished although it has a transcript.
    const auto id =
        insert_row({{"transcription_text", ""}, {"transcription_status", "unfinished"}});
    EXPECT_EQ(ok("update_history_entry_transcription", {{"id", id}, {"text", "go forward"}}),
              nullptr);
    EXPECT_EQ(text_column(id, "transcription_text"), "go forward");
    EXPECT_EQ(text_column(id, "transcription_status"), "complete");
}

TEST_F(HistoryListCommands, DisplayTitlesTypedTrimmedCutOrDerived) {
    // 119 times "a" and a closing "b" make exactly 120 characters. The "b" shows where the cut
    // falls: with a "c" added, the title keeps everything up to "b" and gets an ellipsis in place
    // of the "c", so 121 characters are stored.
    const std::string words120 = std::string(119, 'a') + "b";
    struct Case {
        std::string name;
        std::string title;
        std::string stored;
        std::string source;
    };
    const std::vector<Case> cases = {
        {"trimmed", "  My words \t", "My words", "user"},
        {"120 characters", words120, words120, "user"},
        {"121 characters", words120 + "c", words120 + "…", "user"},
        {"blank derives again", "   ", "Pasted words", "heuristic"},
    };
    // One row serves all cases in order. The blank title therefore has to replace the user title
    // left by the case before it, and the source returns to heuristic. The derived title is the
    // first sentence of the pasted text without its full stop.
    const auto id = insert_row({{"pasted_text", "Pasted words. More"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events_.clear();
        EXPECT_EQ(ok("update_history_entry_display_title", {{"id", id}, {"title", c.title}}),
                  nullptr);
        EXPECT_EQ(text_column(id, "display_title"), c.stored);
        EXPECT_EQ(text_column(id, "display_title_source"), c.source);
        EXPECT_EQ(updates(), 1u);
    }
    events_.clear();
    EXPECT_EQ(failure("update_history_entry_display_title", {{"id", 999}, {"title", ""}}),
              "Query returned no rows");
    EXPECT_EQ(updates(), 0u);
}

// The router's decoders refuse these before any body runs: nothing changes, nothing is sent.
TEST_F(HistoryListCommands, ArgumentsThatDoNotDecodeReachNoBody) {
    // The case about speaker names uses the id of this real row, so its refusal comes from the
    // value 1 and not from a missing entry.
    const auto id = insert_row({});
    struct Case {
        std::string command;
        json arguments;
        std::string error;
    };
    // The numbers sit just outside their types: 9223372036854775808 is one above the largest i64,
    // 4294967296 is one above the largest u32, and -1 is one below the smallest u64.
    const std::vector<Case> cases = {
        {"toggle_history_entry_saved",
         {{"id", 1.5}},
         "invalid args `id` for command `toggle_history_entry_saved`: invalid type: floating "
         "point `1.5`, expected i64"},
        {"delete_history_entry",
         {{"id", 9223372036854775808ULL}},
         "invalid args `id` for command `delete_history_entry`: invalid value: integer "
         "`9223372036854775808`, expected i64"},
        {"get_history_entries_page",
         {{"offset", -1}, {"limit", 20}},
         "invalid args `offset` for command `get_history_entries_page`: invalid value: integer "
         "`-1`, expected u64"},
        {"update_history_auto_analyze_speakers_min_duration_ms",
         {{"minDurationMs", 4294967296ULL}},
         "invalid args `minDurationMs` for command "
         "`update_history_auto_analyze_speakers_min_duration_ms`: invalid value: integer "
         "`4294967296`, expected u32"},
        {"update_history_entry_speaker_display_names",
         {{"id", id}, {"names", {{"SPEAKER_00", 1}}}},
         "invalid args `names` for command `update_history_entry_speaker_display_names`: "
         "invalid type: integer `1`, expected a string"},
        {"update_recording_retention_period",
         {{"period", 3}},
         "invalid args `period` for command `update_recording_retention_period`: invalid type: "
         "integer `3`, expected a string"},
    };
    for (const auto& c : cases) {
        // Read again for each case, so that a change is blamed on the command that made it.
        const std::string before = wim_dax::test::read_file(db_path());
        refused(c.command, c.arguments, c.error);
        EXPECT_EQ(wim_dax::test::read_file(db_path()), before) << c.command;
    }
}

}  // namespace
}  // namespace wim_dax::commands::history::test
