// The entry's JSON as the pages get it and as the HTTP interface writes it.
#include <gtest/gtest.h>

#include <map>

#include "history/history_entry.h"
#include "history/history_schema.h"
#include "history_fixture.h"
#include "platform/json/json_text.h"

namespace wim_dax::history {
namespace {

using test_support::Column;

// Sends rows through the database and the manager before turning them into JSON, and compares two
// separate writers, one for the HTTP interface and one for the pages, which must give the same
// text.
class HistoryWireForm : public test_support::HistoryTest {
protected:
    // The entry is read back through the manager instead of being filled in by hand, so the
    // conversion from column values to fields is covered as well. Columns left out of the list
    // take the values insert_row or the table gives them.
    HistoryEntry stored(const std::vector<Column>& columns) {
        const auto id = insert_row(columns);
        auto entry = manager().get_entry(id);
        EXPECT_TRUE(entry.has_value() && entry->has_value());
        return **entry;
    }

    // The API form appended behind what the body already holds, which stays.
    static std::string api_form(const HistoryEntry& entry) {
        std::string body = "[";
        EXPECT_TRUE(history_entry_api_json(entry, body).has_value());
        EXPECT_EQ(body.substr(0, 1), "[");
        return body.substr(1);
    }

    // The form the command bridge hands to the pages.
    static std::string ui_form(const HistoryEntry& entry) {
        return json::dump_json_text(history_entry_to_json(entry));
    }
};

// Written without spaces and in the key order expected on output, because a test compares the
// dumped object with this exact text. Reordering keys or adding a space here would make that
// comparison fail.
constexpr std::string_view kMetadata =
    R"({"source":"ocr","capture_status":"ready","cache_age_ms":5,"summary":"s",)"
    R"("active_app_bundle_id":"com.example.editor","active_app_name":"Editor",)"
    R"("sent_externally":true,"changed_output":true,"asr_prompt_biasing_used":true,)"
    R"("dictation_intent":"dictate","spoken_retraction":{"outcome":"removed","cue_count":1,)"
    R"("removed_character_count":4}})";

// Fixes the order of the keys as well as the values. A field without a value appears as null and
// is not left out, while dictionary_hits is an empty list. No display title is given to the row,
// so "Hello there" is derived from the text and marked "heuristic".
TEST_F(HistoryWireForm, FreshEntryIsWrittenByteForByte) {
    const auto entry = stored({{"file_name", "fresh.wav"}, {"transcription_text", "Hello there"}});
    const std::string expected =
        R"({"id":1,"file_name":"fresh.wav","timestamp":1700000000,"saved":false,)"
        R"("title":"A title","transcription_text":"Hello there","post_processed_text":null,)"
        R"("post_process_prompt":null,"dictionary_hits":[],"pasted_text":null,)"
        R"("field_snapshot_text":null,"field_snapshot_at":null,)"
        R"("field_snapshot_status":"not_requested","field_snapshot_error":null,)"
        R"("source_language_detected":null,"translation_target_language":null,)"
        R"("translated_text":null,"translation_route":null,"translation_provider_id":null,)"
        R"("translation_model_id":null,"translation_origin":null,)"
        R"("translation_destination":null,"tts_requested":null,"tts_engine":null,)"
        R"("tts_voice_id":null,"tts_locale":null,"tts_trigger":null,"tts_status":null,)"
        R"("screen_context_metadata":null,"duration_ms":1000,"display_title":"Hello there",)"
        R"("display_title_source":"heuristic","summary":null,"speaker_status":"not_analyzed",)"
        R"("speaker_error":null,"speaker_model_id":null,"speaker_analyzed_at":null,)"
        R"("speaker_count":null,"speaker_labels_visible":true,"speaker_segments_json":null,)"
        R"("speaker_transcript_text":null,"speaker_display_names_json":null,)"
        R"("markdown_export_status":"not_requested","markdown_export_path":null,)"
        R"("markdown_export_error":null,"markdown_exported_at":null,"delivery_note":null,)"
        R"("transcription_status":"complete","post_process_error":null})";
    EXPECT_EQ(api_form(entry), expected);
    EXPECT_EQ(ui_form(entry), expected);
}

// Every column but the id: its own name for a plain text, a valid value otherwise.
std::vector<Column> every_column() {
    // Columns for which their own name would not do: those holding JSON, those with a fixed set of
    // words, and flags stored as integers. The flags here are 0, so that false can be told apart
    // from null.
    const std::map<std::string_view, sqlite::Value> special = {
        {"dictionary_hits", R"(["Ana","Bo"])"},
        {"field_snapshot_status", "captured"},
        {"tts_requested", std::int64_t{0}},
        {"screen_context_metadata", kMetadata},
        {"display_title_source", "llm"},
        {"speaker_status", "complete"},
        {"speaker_labels_visible", std::int64_t{0}},
        {"speaker_segments_json", "[]"},
        {"speaker_display_names_json", R"({"SPEAKER_00":"Ana"})"},
        {"markdown_export_status", "failed"},
        {"markdown_export_settings_json", R"({"folder":"/private/notes"})"},
        {"transcription_status", "unfinished"},
    };
    std::vector<Column> columns;
    // Walks the table's own column list, so a new column is covered without an edit here. If it
    // accepts only certain values, it needs an entry in `special`.
    for (const auto& column : kHistoryColumns) {
        // Left out so that the database assigns the id.
        if (column.name == "id") {
            continue;
        }
        sqlite::Value value = column.name;
        // Looked up before the declared type is considered, since `special` holds text and integer
        // columns alike.
        if (const auto found = special.find(column.name); found != special.end()) {
            value = found->second;
        } else if (!column.declaration.starts_with("TEXT")) {
            // A negative number shows whether integers pass through unchanged: field_snapshot_at
            // comes out as -3. `saved` gets the same value and comes out as true, because anything
            // but 0 counts as set.
            value = std::int64_t{-3};
        }
        columns.emplace_back(std::string(column.name), value);
    }
    return columns;
}

TEST_F(HistoryWireForm, EveryColumnSetKeepsBothFormsEqualAndTheSettingsInside) {
    const auto columns = every_column();
    const auto entry = stored(columns);
    const std::string api = api_form(entry);
    EXPECT_EQ(api, ui_form(entry));
    // The column was filled, so its absence is a real result. Both the key and the folder inside
    // it are searched for, in case the content turned up under another name.
    EXPECT_EQ(api.find("markdown_export_settings_json"), std::string::npos);
    EXPECT_EQ(api.find("/private/notes"), std::string::npos);
    // ordered_json keeps the keys in the order read. The default json type sorts them, and the
    // dump of the metadata below would then begin with "active_app_bundle_id" instead of "source".
    const auto parsed = nlohmann::ordered_json::parse(api);
    // Together with the loop below this shows that each field reaches the output with a value. A
    // column that was stored but never read would appear as null.
    ASSERT_EQ(parsed.size(), kHistoryEntryColumnCount);
    for (const auto& [key, value] : parsed.items()) {
        EXPECT_FALSE(value.is_null()) << key;
    }
    EXPECT_EQ(parsed["screen_context_metadata"].dump(), kMetadata);
    EXPECT_EQ(parsed["tts_requested"], false);
    EXPECT_EQ(parsed["saved"], true);
    EXPECT_EQ(parsed["field_snapshot_at"], -3);
    EXPECT_EQ(parsed["tts_engine"], "tts_engine");
}

TEST_F(HistoryWireForm, BrokenUtf8IsReplacedAlikeInsteadOfFailingTheBody) {
    auto entry = stored({});
    // Set on the entry directly, so the writers receive the broken bytes whatever the database
    // does with them. C3 opens a two-byte sequence but a space follows, and FF is never valid in
    // UTF-8.
    entry.transcription_text = "caf\xC3 \xFF";
    const std::string api = api_form(entry);
    EXPECT_EQ(api, ui_form(entry));
    // Each broken byte becomes one U+FFFD (EF BF BD), and the space between them survives, so the
    // incomplete C3 sequence does not swallow the character after it.
    EXPECT_NE(api.find("\"transcription_text\":\"caf\xEF\xBF\xBD \xEF\xBF\xBD\""),
              std::string::npos)
        << api;
}

}  // namespace
}  // namespace wim_dax::history
