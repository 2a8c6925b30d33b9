// The history records on their tables: the entry's keys and nulls, the value sets, the stored
// metadata column, the page and the statistics, and their descriptions.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/ui_catalogue/table_text.h"
#include "app/ui_catalogue/type_shapes.h"
#include "app/ui_catalogue/types/commands/stats.h"
#include "app/ui_catalogue/types/managers/history.h"
#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "history/history_record_fields.h"
#include "platform/json/json_text.h"
#include "support/full_history_entry.h"

namespace wim_dax::bindings {
namespace {

using history::HistoryEntry;

using test::read_text;

// The list covers the types of two module groups, the history manager and the statistics command,
// and is compared with both together at the end.
constexpr std::string_view kHistoryTypeNames[] = {
    "HistoryEntry",
    "FieldSnapshotStatus",
    "ScreenContextHistoryMetadata",
    "SpokenRetractionHistoryMetadata",
    "DisplayTitleSource",
    "SpeakerAnalysisStatus",
    "MarkdownExportStatus",
    "TranscriptionStatus",
    "HistoryEntriesPage",
    "DictationStats",
};

// The 13 keys of an entry that never hold null.
constexpr std::string_view kNeverNull[] = {
    "id",
    "file_name",
    "timestamp",
    "saved",
    "title",
    "transcription_text",
    "dictionary_hits",
    "field_snapshot_status",
    "display_title",
    "display_title_source",
    "speaker_status",
    "speaker_labels_visible",
    "markdown_export_status",
    "transcription_status",
};

using test_support::full_history_entry;
using test_support::metadata_with_retraction;

TEST(HistoryTypeShapes, EntryCarriesAllKeysInOrderWithNulls) {
    // A default entry is the base case: whatever is not null here is a value the record always
    // has.
    const auto fresh = write_json_value(HistoryEntry{});
    ASSERT_TRUE(fresh);
    const auto& infos = field_infos<HistoryEntry>();
    // Must be fatal and come before the loop. The loop steps through infos by its own index, and
    // equal sizes keep that index in range.
    ASSERT_EQ(fresh->size(), infos.size());
    std::size_t index = 0;
    std::size_t nulls = 0;
    for (const auto& [key, value] : fresh->items()) {
        // The JSON value keeps its insertion order, so this compares the order of the written keys
        // with the table and not only their presence.
        EXPECT_EQ(key, infos[index++].key);
        nulls += value.is_null() ? 1 : 0;
    }
    // The expected number is derived from the table. A new nullable key needs no change here, but
    // a new key that is never null has to be added to kNeverNull.
    EXPECT_EQ(nulls, infos.size() - std::size(kNeverNull));
    EXPECT_EQ((*fresh)["dictionary_hits"], nlohmann::ordered_json::array());
    EXPECT_EQ((*fresh)["screen_context_metadata"], nullptr);
    EXPECT_EQ((*fresh)["field_snapshot_status"], "not_requested");
    EXPECT_EQ((*fresh)["speaker_status"], "not_analyzed");
    EXPECT_EQ((*fresh)["markdown_export_status"], "not_requested");
    EXPECT_EQ((*fresh)["display_title_source"], "timestamp");

    // Written and read back, a full entry keeps every value.
    const HistoryEntry full = full_history_entry(7);
    const auto text = write_json_text(full);
    ASSERT_TRUE(text);
    const auto read = read_text<HistoryEntry>(*text);
    ASSERT_TRUE(read) << read.error();
    // Compares the written texts, so a value lost or altered in reading shows up as a difference
    // in bytes.
    EXPECT_EQ(write_json_text(*read), text);
    // The history module has its own entry points for this record. They must give the same bytes
    // as the table writer.
    EXPECT_EQ(json::dump_json_text(history::history_entry_to_json(full)), *text);
    // The body starts with "x" to show that the call appends to the text it is given and does not
    // replace it.
    std::string body = "x";
    ASSERT_TRUE(history::history_entry_api_json(full, body));
    EXPECT_EQ(body, "x" + *text);
}

TEST(HistoryTypeShapes, NullIsRefusedWhereAnEntryNeverHoldsIt) {
    // A full entry is the starting point, so in each round the nulled key is the only thing that
    // can cause the refusal.
    const auto full = *write_json_value(full_history_entry(1));
    for (const auto key : kNeverNull) {
        // A new copy for each key. Otherwise the nulls would pile up and a later round could be
        // refused because of an earlier key.
        auto nulled = full;
        nulled[std::string(key)] = nullptr;
        const auto read = read_text<HistoryEntry>(nulled.dump());
        ASSERT_FALSE(read) << key;
        // A value set names no type for null: its refusal says a value was expected.
        EXPECT_TRUE(read.error().starts_with("invalid type: null") ||
                    read.error().starts_with("expected value"))
            << key << ": " << read.error();
    }
    // A nullable key may be null or missing.
    auto missing = full;
    // One nullable key is removed and another is set to null, and both must read as an empty
    // optional.
    missing.erase("summary");
    missing["translated_text"] = nullptr;
    const auto read = read_text<HistoryEntry>(missing.dump());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->summary, std::nullopt);
    EXPECT_EQ(read->translated_text, std::nullopt);
}

// Keys reach their fields in any order: declared, reversed, and sorted as the stored form has
// them.
TEST(HistoryTypeShapes, AnEntryReadsTheSameWhateverItsKeyOrder) {
    const HistoryEntry full = full_history_entry(3);
    const auto declared = *write_json_value(full);
    std::vector<std::string> keys;
    for (const auto& [key, value] : declared.items()) {
        // Inserting at the front reverses the order: after "id" and "file_name" the list holds
        // "file_name", "id".
        keys.insert(keys.begin(), key);
    }
    nlohmann::ordered_json reversed = nlohmann::ordered_json::object();
    for (const auto& key : keys) {
        // Assigning to a new key appends it, so the object takes the reversed order of the list.
        reversed[key] = declared[key];
    }
    // Makes sure that the object really starts with another key. Without this the loop below could
    // pass on two identical texts.
    ASSERT_NE(reversed.begin().key(), declared.begin().key());
    for (const auto& text :
         {declared.dump(), reversed.dump(), *write_json_text(full, JsonForm::Stored)}) {
        const auto read = read_text<HistoryEntry>(text);
        ASSERT_TRUE(read) << read.error();
        // Both sides are written in the declared form, so the order of the input no longer matters
        // and only the values are compared.
        EXPECT_EQ(write_json_text(*read), write_json_text(full));
    }
}

TEST(HistoryTypeShapes, ValueSetsTravelInSnakeCase) {
    struct Case {
        std::string word;
        bool accepted;
    };
    // Only the exact snake case word is accepted; neither the C++ spelling nor a hyphen is
    // converted.
    const Case cases[] = {{"not_requested", true},
                          {"captured", true},
                          {"NotRequested", false},
                          {"not-requested", false}};
    for (const auto& c : cases) {
        const auto read = read_text<history::FieldSnapshotStatus>("\"" + c.word + "\"");
        EXPECT_EQ(read.has_value(), c.accepted) << c.word;
        if (!read) {
            EXPECT_TRUE(read.error().starts_with("unknown variant `" + c.word + "`"))
                << read.error();
        }
    }
    EXPECT_EQ(read_text<history::SpeakerAnalysisStatus>("\"not_analyzed\""),
              history::SpeakerAnalysisStatus::NotAnalyzed);
    EXPECT_EQ(read_text<history::MarkdownExportStatus>("\"complete\""),
              history::MarkdownExportStatus::Complete);
    EXPECT_EQ(read_text<history::DisplayTitleSource>("\"llm\""), history::DisplayTitleSource::Llm);
    EXPECT_FALSE(read_text<history::SpeakerAnalysisStatus>("\"NotAnalyzed\""));
}

TEST(HistoryTypeShapes, MetadataColumnReadsBackEqual) {
    auto with = metadata_with_retraction();
    auto without = with;
    // Clears only the nested retraction, so the loop covers the same metadata with the optional
    // part present and absent.
    without.spoken_retraction.reset();
    for (const auto& metadata : {with, without}) {
        const std::string text = history::screen_context_metadata_text(metadata);
        EXPECT_EQ(history::parse_screen_context_metadata(text), metadata) << text;
        // The column text and the general writer must agree byte for byte, since a stored column
        // may be read through the same table.
        EXPECT_EQ(*write_json_text(metadata), text);
    }
    // A cleared retraction is stored as an explicit null and the key is not left out.
    EXPECT_NE(history::screen_context_metadata_text(without).find(R"("spoken_retraction":null)"),
              std::string::npos);
    // The three keys with default may be missing; a required one may not.
    const auto older = history::parse_screen_context_metadata(
        R"({"capture_status":"ready","sent_externally":false,"changed_output":true})");
    ASSERT_TRUE(older) << older.error();
    EXPECT_FALSE(older->asr_prompt_biasing_used);
    EXPECT_EQ(older->source, std::nullopt);
    const auto missing = history::parse_screen_context_metadata(
        R"({"capture_status":"ready","sent_externally":false})");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("missing field `changed_output`")) << missing.error();
    // The object itself is complete and valid. It is the text after the closing brace that must be
    // refused, so the parser may not stop at the end of the first value.
    EXPECT_FALSE(history::parse_screen_context_metadata(
        R"({"capture_status":"ready","sent_externally":false,"changed_output":true} x)"));
}

TEST(HistoryTypeShapes, EmptyPageAndStatisticsCarryEveryKey) {
    EXPECT_EQ(*write_json_text(history::HistoryEntriesPage{}),
              R"({"entries":[],"total":0,"has_more":false})");
    // The total is unsigned, so -1 is refused even though the rest of the page is valid.
    const auto page = read_text<history::HistoryEntriesPage>(R"({"entries":[],"total":-1,)"
                                                             R"("has_more":false})");
    ASSERT_FALSE(page);
    EXPECT_TRUE(page.error().starts_with("invalid value: integer `-1`, expected usize"))
        << page.error();
    // The counts start at 0, while the top application has no value yet and is null in both its
    // name and its bundle id.
    const std::string stats =
        R"({"total_words":0,"today_words":0,"streak_days":0,"unique_app_count":0,)"
        R"("total_sessions":0,"top_app_name":null,"top_app_bundle_id":null})";
    EXPECT_EQ(*write_json_text(history::DictationStats{}), stats);
    // The empty braces stand for a default record, so the module's own writer is held to the same
    // text as the table writer.
    EXPECT_EQ(json::dump_json_text(history::dictation_stats_to_json({})), stats);
}

TEST(HistoryTypeShapes, DescriptionsEqualTheWrittenTables) {
    EXPECT_EQ(test::described_text(kHistoryTypeNames),
              test::golden_text("history_type_shapes.txt"));
}

TEST(HistoryTypeShapes, ModuleGroupsHoldTheirTypes) {
    // The union of the two groups must equal the list exactly: a type in neither group fails, and
    // so does a grouped type that is not listed.
    EXPECT_EQ(
        test::grouped_names(app::ui_catalogue::types::kManagersHistoryTypes,
                            app::ui_catalogue::types::kCommandsStatsTypes),
        std::set<std::string_view>(std::begin(kHistoryTypeNames), std::end(kHistoryTypeNames)));
}

}  // namespace
}  // namespace wim_dax::bindings
