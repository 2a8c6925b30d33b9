/*
 * Checks how a history row becomes a `HistoryEntry` and how an entry is written as JSON. The first
 * tests insert rows with chosen values, many of them damaged, and read them back through
 * `map_history_row`, which is to replace a bad value with a fallback and still deliver the row.
 * The others need no database: they hold the table's columns, the `HISTORY_ENTRY_COLUMNS` list and
 * the keys of the JSON form to one order, and take the screen context metadata to text and back.
 */
#include "history/history_entry.h"

#include <gtest/gtest.h>

#include "history/history_row.h"
#include "history/history_schema.h"
#include "history_fixture.h"
#include "support/log_capture.h"

namespace wim_dax::history {
namespace {

using test_support::Column;
using test_support::HistoryTest;

class HistoryEntryTest : public HistoryTest {
protected:
    // The row as the reader sees it.
    HistoryEntry read_back(const std::vector<Column>& columns) {
        // The row is looked up by the id just returned, so rows from earlier cases in the same
        // table do not matter.
        const std::int64_t id = insert_row(columns);
        auto connection = connect();
        auto statement = connection.prepare(fmt::format(
            "SELECT {} FROM transcription_history WHERE id = ?1", HISTORY_ENTRY_COLUMNS));
        EXPECT_TRUE(statement.has_value());
        (void)statement->bind_all({id});
        // An error and a missing row both become false here, so either one fails the test.
        EXPECT_TRUE(statement->step().value_or(false));
        return map_history_row(*statement);
    }
};

// Leaves out `asr_prompt_biasing_used`, which is optional and then reads as false.
// `changed_output` is present because without it the whole metadata would be dropped.
constexpr std::string_view kMetadataWithout =
    R"({"source":"ocr","capture_status":"paused_idle","cache_age_ms":12,"summary":null,)"
    R"("active_app_bundle_id":"com.example.editor","active_app_name":"Editor",)"
    R"("sent_externally":false,"changed_output":true})";

TEST_F(HistoryEntryTest, RowReaderDegradesDamagedValuesToFallbacks) {
    // Names the columns to set and the check to run on the entry read back; a case asserts only on
    // the fields its columns affect.
    struct Case {
        const char* name;
        std::vector<Column> columns;
        std::function<void(const HistoryEntry&)> check;
    };
    // Fallbacks differ by column. Words are matched exactly: "llm" is read, "LLM" falls back to
    // the timestamp source; "stale" speakers count as complete, the unknown "done" as not
    // analyzed. Metadata is taken whole or not at all: a missing required key, a repeated key, an
    // unknown status or text after the object drops it, while trailing blanks do not.
    const std::vector<Case> cases = {
        {"null hits",
         {{"dictionary_hits", nullptr}},
         [](const auto& e) { EXPECT_TRUE(e.dictionary_hits.empty()); }},
        {"empty hits",
         {{"dictionary_hits", ""}},
         [](const auto& e) { EXPECT_TRUE(e.dictionary_hits.empty()); }},
        {"hits",
         {{"dictionary_hits", R"(["Ana","Brno"])"}},
         [](const auto& e) {
             EXPECT_EQ(e.dictionary_hits, (std::vector<std::string>{"Ana", "Brno"}));
         }},
        {"Captured alone",
         {{"field_snapshot_status", "Captured"}},
         [](const auto& e) {
             // The word "Captured" is not believed alone. With a time it stands; with an error it
             // becomes `Failed`, even though a text is there too; with neither it falls back to
             // `NotRequested`.
             EXPECT_EQ(e.field_snapshot_status, FieldSnapshotStatus::NotRequested);
         }},
        {"Captured with a time",
         {{"field_snapshot_status", "Captured"}, {"field_snapshot_at", std::int64_t{5}}},
         [](const auto& e) { EXPECT_EQ(e.field_snapshot_status, FieldSnapshotStatus::Captured); }},
        {"Captured with an error and text",
         {{"field_snapshot_status", "Captured"},
          {"field_snapshot_error", "gone"},
          {"field_snapshot_text", "x"}},
         [](const auto& e) { EXPECT_EQ(e.field_snapshot_status, FieldSnapshotStatus::Failed); }},
        {"stale speakers",
         {{"speaker_status", "stale"}},
         [](const auto& e) { EXPECT_EQ(e.speaker_status, SpeakerAnalysisStatus::Complete); }},
        {"done speakers",
         {{"speaker_status", "done"}},
         [](const auto& e) { EXPECT_EQ(e.speaker_status, SpeakerAnalysisStatus::NotAnalyzed); }},
        {"LLM title source",
         {{"display_title_source", "LLM"}},
         [](const auto& e) { EXPECT_EQ(e.display_title_source, DisplayTitleSource::Timestamp); }},
        {"llm title source",
         {{"display_title_source", "llm"}},
         [](const auto& e) { EXPECT_EQ(e.display_title_source, DisplayTitleSource::Llm); }},
        {"metadata without changed_output",
         {{"screen_context_metadata", R"({"capture_status":"ready","sent_externally":false})"}},
         [](const auto& e) { EXPECT_FALSE(e.screen_context_metadata.has_value()); }},
        {"metadata without biasing, paused_idle",
         {{"screen_context_metadata", kMetadataWithout}},
         [](const auto& e) {
             // Stops the check before the empty optional would be dereferenced. In a lambda it
             // leaves only the lambda, so the loop goes on to the next case.
             ASSERT_TRUE(e.screen_context_metadata.has_value());
             EXPECT_EQ(e.screen_context_metadata->capture_status, ContextCaptureStatus::PausedIdle);
             EXPECT_FALSE(e.screen_context_metadata->asr_prompt_biasing_used);
             EXPECT_EQ(e.screen_context_metadata->cache_age_ms, 12u);
         }},
        {"metadata with a duplicate member",
         {{"screen_context_metadata",
           R"({"capture_status":"ready","capture_status":"ready","sent_externally":false,)"
           R"("changed_output":false})"}},
         [](const auto& e) { EXPECT_FALSE(e.screen_context_metadata.has_value()); }},
        {"metadata with an unknown status",
         {{"screen_context_metadata",
           R"({"capture_status":"asleep","sent_externally":false,"changed_output":false})"}},
         [](const auto& e) { EXPECT_FALSE(e.screen_context_metadata.has_value()); }},
        {"metadata followed by text",
         {{"screen_context_metadata",
           R"({"capture_status":"ready","sent_externally":false,"changed_output":false} x)"}},
         [](const auto& e) { EXPECT_FALSE(e.screen_context_metadata.has_value()); }},
        {"metadata followed by blanks",
         {{"screen_context_metadata",
           R"({"capture_status":"ready","sent_externally":false,"changed_output":false}  )"}},
         [](const auto& e) { EXPECT_TRUE(e.screen_context_metadata.has_value()); }},
        {"unreadable flags",
         {{"saved", "yes"}, {"speaker_labels_visible", "no"}},
         [](const auto& e) {
             // Text in a flag column gives that flag's own default, not false throughout: "no"
             // does not hide the speaker labels. `tts_requested` has no default, so text leaves it
             // unset, while any integer other than 0, such as 2, reads as true.
             EXPECT_FALSE(e.saved);
             EXPECT_TRUE(e.speaker_labels_visible);
         }},
        {"tts_requested as text",
         {{"tts_requested", "true"}},
         [](const auto& e) { EXPECT_FALSE(e.tts_requested.has_value()); }},
        {"tts_requested as 2",
         {{"tts_requested", std::int64_t{2}}},
         [](const auto& e) { EXPECT_EQ(e.tts_requested, true); }},
        {"text in an integer column",
         {{"duration_ms", "long"}},
         [](const auto& e) { EXPECT_FALSE(e.duration_ms.has_value()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HistoryEntry entry = read_back(c.columns);
        c.check(entry);
    }
}

TEST_F(HistoryEntryTest, HitsThatAreNotJsonLogOneErrorLine) {
    // Has to exist before the row is read, since the error is logged while the value is parsed.
    test::LogCapture logs;
    const auto entry = read_back({{"dictionary_hits", "not json"}});
    EXPECT_TRUE(entry.dictionary_hits.empty());
    EXPECT_EQ(logs.count(log::Level::Error, "Failed to parse dictionary_hits JSON 'not json': "),
              1u);
    EXPECT_EQ(logs.count(log::Level::Error, ""), 1u);
}

TEST(HistoryEntry, JsonFormHasEveryEntryColumnInRecordOrder) {
    const auto json = history_entry_to_json(HistoryEntry{});
    std::string keys;
    // Joins the keys with ", " as the column list does, so one comparison covers a missing key, an
    // additional one and a changed order. It relies on the JSON object keeping the order in which
    // its keys were added.
    for (const auto& [key, value] : json.items()) {
        keys += (keys.empty() ? "" : ", ") + key;
    }
    EXPECT_EQ(keys, HISTORY_ENTRY_COLUMNS);
    // Unset values are written as null and not left out, so a reader finds the same keys in each
    // entry. The hits are an empty array instead, and the speaker labels start out visible.
    EXPECT_TRUE(json["post_processed_text"].is_null());
    EXPECT_TRUE(json["tts_requested"].is_null());
    EXPECT_EQ(json["dictionary_hits"], nlohmann::json::array());
    EXPECT_EQ(json["field_snapshot_status"], "not_requested");
    EXPECT_EQ(json["display_title_source"], "timestamp");
    EXPECT_EQ(json["speaker_labels_visible"], true);
    // This column is in the table but belongs to the export, so it must not leak into the entry's
    // JSON.
    EXPECT_EQ(json.dump().find("markdown_export_settings_json"), std::string::npos);
}

TEST(HistoryEntry, MetadataWrittenFormHoldsEveryKeyInOrder) {
    ScreenContextHistoryMetadata metadata;
    metadata.capture_status = ContextCaptureStatus::ExcludedApp;
    // The three values are, in order, the outcome, the number of cues and the number of characters
    // removed, as the written form below shows.
    metadata.spoken_retraction = SpokenRetractionHistoryMetadata{"removed", 2, 14};
    const std::string text = screen_context_metadata_text(metadata);
    // Keys without a value appear as null. The exact text matters because it is what the database
    // column stores.
    EXPECT_EQ(text,
              R"({"source":null,"capture_status":"excluded_app","cache_age_ms":null,)"
              R"("summary":null,"active_app_bundle_id":null,"active_app_name":null,)"
              R"("sent_externally":false,"changed_output":false,"asr_prompt_biasing_used":false,)"
              R"("dictation_intent":null,"spoken_retraction":{"outcome":"removed","cue_count":2,)"
              R"("removed_character_count":14}})");
    // Reading the written form back must give an equal value, so a member added to the writer
    // needs its counterpart in the parser.
    EXPECT_EQ(parse_screen_context_metadata(text), metadata);

    const auto entry_json =
        history_entry_to_json(HistoryEntry{.screen_context_metadata = metadata});
    // Inside an entry the metadata is a nested object with the same keys in the same order, not a
    // string holding JSON.
    EXPECT_EQ(entry_json["screen_context_metadata"].dump(), text);
}

// Together with the test of the JSON keys this ties three lists to one order: a column added to
// the table must also enter `HISTORY_ENTRY_COLUMNS` at the same place and the JSON form, or be
// exempted here.
TEST(HistoryEntry, ColumnListMatchesTheTable) {
    std::string names;
    for (const auto& column : kHistoryColumns) {
        // The export's own settings are the one column that is not part of an entry.
        if (column.name != "markdown_export_settings_json") {
            names += (names.empty() ? "" : ", ") + std::string(column.name);
        }
    }
    EXPECT_EQ(names, HISTORY_ENTRY_COLUMNS);
}

}  // namespace
}  // namespace wim_dax::history
