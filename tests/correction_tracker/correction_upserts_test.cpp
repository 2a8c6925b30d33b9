#include <gtest/gtest.h>

#include "store_fixture.h"

namespace wim_dax::correction_tracker {
namespace {

using test::Row;

class CorrectionUpserts : public test::StoreTest {
protected:
    Row must(const std::string& original, const std::string& corrected) {
        auto row = stored(original, corrected);
        EXPECT_TRUE(row.has_value()) << original << " -> " << corrected;
        return row.value_or(Row{});
    }
};

TEST_F(CorrectionUpserts, AManualPairIsStoredTrimmedAndApproved) {
    ASSERT_TRUE(store_->upsert_manual_correction("  teh\t", " the ", true, 500).has_value());
    const Row row = must("teh", "the");
    EXPECT_EQ(row.frequency, 0);
    EXPECT_DOUBLE_EQ(row.confidence, 1.0);
    EXPECT_EQ(row.source_app, "manual");
    EXPECT_EQ(row.source_kind, "manual");
    EXPECT_EQ(row.first_seen, 500);
    EXPECT_EQ(row.last_seen, 500);
    EXPECT_TRUE(row.is_active);
    EXPECT_TRUE(row.user_approved);
    EXPECT_TRUE(row.exact_only);
    EXPECT_EQ(row.disabled_bundle_ids, "[]");
}

TEST_F(CorrectionUpserts, ApprovingALearnedPairKeepsItsHistory) {
    insert({.original = "teh",
            .corrected = "the",
            .frequency = 3,
            .confidence = 0.6,
            .source_app = "org.gnome.gedit",
            .first_seen = 10,
            .last_seen = 900,
            .is_active = false,
            .source_kind = "observed_edit",
            .disabled_bundle_ids = R"(["firefox"])"});
    ASSERT_TRUE(store_->upsert_manual_correction("teh", "the", false, 500).has_value());
    const Row row = must("teh", "the");
    EXPECT_EQ(row.frequency, 3);
    EXPECT_EQ(row.first_seen, 10);
    EXPECT_EQ(row.last_seen, 900);
    EXPECT_EQ(row.disabled_bundle_ids, R"(["firefox"])");
    EXPECT_DOUBLE_EQ(row.confidence, 1.0);
    EXPECT_EQ(row.source_kind, "manual");
    EXPECT_EQ(row.source_app, "manual");
    EXPECT_TRUE(row.user_approved);
    EXPECT_TRUE(row.is_active);
}

TEST_F(CorrectionUpserts, BlankTextsAreRefusedBeforeTheDatabase) {
    const struct {
        const char* original;
        const char* corrected;
    } cases[] = {{"  ", "the"}, {"teh", "\u3000\n"}, {"", ""}};
    std::vector<DictionaryImportEntry> entries;
    for (const auto& c : cases) {
        const auto result = store_->upsert_manual_correction(c.original, c.corrected, false, 1);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), "Original and corrected text must not be empty");
        entries.push_back({c.original, c.corrected});
    }
    const auto imported = store_->upsert_imported_entries(entries, 1);
    ASSERT_TRUE(imported.has_value()) << imported.error();
    EXPECT_EQ(imported->written, 0u);
    EXPECT_EQ(imported->refused, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(row_count(), 0);
}

TEST_F(CorrectionUpserts, ObservedEditsCountUpAndKeepTheBetterConfidence) {
    ASSERT_TRUE(store_->record_observed_correction("red", "read", 0.9, "org.gnome.gedit", 10, 10)
                    .has_value());
    Row row = must("red", "read");
    EXPECT_EQ(row.frequency, 1);
    EXPECT_FALSE(row.user_approved);
    EXPECT_FALSE(row.exact_only);
    EXPECT_EQ(row.source_kind, "observed_edit");

    insert({.original = "hause",
            .corrected = "house",
            .frequency = 4,
            .confidence = 0.9,
            .source_app = "firefox",
            .last_seen = 50});
    ASSERT_TRUE(store_->record_observed_correction("hause", "house", 0.6, std::nullopt, 30, 40)
                    .has_value());
    row = must("hause", "house");
    EXPECT_EQ(row.frequency, 5);
    EXPECT_DOUBLE_EQ(row.confidence, 0.9);
    EXPECT_EQ(row.source_app, "firefox");  // no source given: the old one stays
    EXPECT_EQ(row.last_seen, 50);
    EXPECT_EQ(row.source_kind, "observed_edit");
}

TEST_F(CorrectionUpserts, AnObservedEditOfAManualOrSwitchedOffRowKeepsItsOrigin) {
    insert({.original = "teh",
            .corrected = "the",
            .frequency = 0,
            .confidence = 1.0,
            .source_app = "manual",
            .user_approved = true,
            .source_kind = "manual"});
    insert({.original = "recieve", .corrected = "receive", .frequency = 2, .is_active = false});
    ASSERT_TRUE(store_->record_observed_correction("teh", "the", 0.9, "firefox", 5, 5).has_value());
    ASSERT_TRUE(
        store_->record_observed_correction("recieve", "receive", 0.9, "firefox", 5, 5).has_value());
    const Row manual = must("teh", "the");
    EXPECT_EQ(manual.frequency, 1);
    EXPECT_TRUE(manual.user_approved);
    EXPECT_EQ(manual.source_app, "manual");
    EXPECT_EQ(manual.source_kind, "manual");
    const Row switched = must("recieve", "receive");
    EXPECT_TRUE(switched.is_active);
    EXPECT_EQ(switched.frequency, 3);
    EXPECT_EQ(switched.source_app, "firefox");
}

TEST_F(CorrectionUpserts, ADictionaryEntryRaisesTheFrequencyToAtLeastOne) {
    insert({.original = "a",
            .corrected = "b",
            .frequency = 5,
            .confidence = 0.4,
            .first_seen = 3,
            .is_active = false});
    insert({.original = "c", .corrected = "d", .frequency = 0});
    const std::vector<DictionaryImportEntry> entries = {{"a", "b"}, {" c\t", "d "}};
    const auto imported = store_->upsert_imported_entries(entries, 900);
    ASSERT_TRUE(imported.has_value()) << imported.error();
    EXPECT_EQ(imported->written, 2u);
    const Row a = must("a", "b");
    EXPECT_EQ(a.frequency, 5);
    EXPECT_EQ(a.first_seen, 3);
    EXPECT_EQ(a.last_seen, 900);
    EXPECT_DOUBLE_EQ(a.confidence, 1.0);
    EXPECT_EQ(a.source_kind, "imported");
    EXPECT_EQ(a.source_app, "imported");
    EXPECT_TRUE(a.is_active && a.user_approved);
    EXPECT_EQ(must("c", "d").frequency, 1);
}

TEST_F(CorrectionUpserts, ReImportingAnExportNeverLowersCountsOrTimes) {
    insert({.original = "teh",
            .corrected = "the",
            .frequency = 5,
            .confidence = 0.9,
            .first_seen = 10,
            .last_seen = 80,
            .source_kind = "observed_edit",
            .disabled_bundle_ids = R"(["firefox"])"});
    insert({.original = "hause",
            .corrected = "house",
            .frequency = 1,
            .confidence = 0.95,
            .last_seen = 20,
            .is_active = false,
            .exact_only = true});
    const auto exported = store_->list_corrections();
    ASSERT_TRUE(exported.has_value());
    const std::string text = corrections_json(*exported).dump(2);
    // Rows move on before the import comes back.
    auto connection = raw();
    ASSERT_TRUE(connection
                    .execute("UPDATE auto_corrections SET frequency = frequency + 3, "
                             "confidence = 0.99, last_seen = 500 WHERE original = 'teh'")
                    .has_value());

    const auto imported = store_->import_corrections_json(text);
    ASSERT_TRUE(imported.has_value()) << imported.error();
    EXPECT_EQ(*imported, 2u);
    const Row teh = must("teh", "the");
    EXPECT_EQ(teh.frequency, 8);
    EXPECT_DOUBLE_EQ(teh.confidence, 0.99);
    EXPECT_EQ(teh.last_seen, 500);
    EXPECT_EQ(teh.first_seen, 10);
    EXPECT_EQ(teh.disabled_bundle_ids, R"(["firefox"])");
    EXPECT_EQ(teh.source_kind, "imported");
    EXPECT_TRUE(teh.user_approved);
    const Row hause = must("hause", "house");
    EXPECT_TRUE(hause.is_active);
    EXPECT_TRUE(hause.exact_only);
    EXPECT_EQ(row_count(), 2);
}

TEST_F(CorrectionUpserts, AJsonImportThatDoesNotReadWritesNothing) {
    const char* texts[] = {
        R"({"id":1,"original":"a","corrected":"b","frequency":0,"confidence":1,"first_seen":0,)"
        R"("last_seen":0,"is_active":true,"user_approved":true})",
        "",
        R"([{"id":1,"original":"a","corrected":"b","frequency":0,"confidence":1,"first_seen":0,)"
        R"("last_seen":0,"is_active":true,"user_approved":true},)"
        R"({"id":2,"original":"c","corrected":"d","frequency":0,"confidence":1,"first_seen":0,)"
        R"("last_seen":0,"is_active":true,"user_approved":true,"source_kind":"typed"}])",
    };
    for (const char* text : texts) {
        const auto imported = store_->import_corrections_json(text);
        ASSERT_FALSE(imported.has_value()) << text;
        EXPECT_TRUE(imported.error().starts_with("Failed to parse corrections JSON: "))
            << imported.error();
    }
    EXPECT_EQ(row_count(), 0);
}

TEST_F(CorrectionUpserts, AJsonElementWithABlankSideIsSkippedAndNotCounted) {
    const auto imported = store_->import_corrections_json(
        R"([{"id":1,"original":"  ","corrected":"b","frequency":1,"confidence":1,)"
        R"("first_seen":0,"last_seen":0,"is_active":true,"user_approved":true},)"
        R"({"id":2,"original":"teh","corrected":"the","frequency":1,"confidence":1,)"
        R"("first_seen":0,"last_seen":0,"is_active":true,"user_approved":true}])");
    ASSERT_TRUE(imported.has_value()) << imported.error();
    EXPECT_EQ(*imported, 1u);
    EXPECT_EQ(row_count(), 1);
    EXPECT_TRUE(stored("teh", "the").has_value());
}

TEST_F(CorrectionUpserts, TwoElementsOfOnePairMergeIntoOneRow) {
    const auto imported = store_->import_corrections_json(
        R"([{"id":1,"original":"teh","corrected":"the","frequency":4,"confidence":0.5,)"
        R"("first_seen":1,"last_seen":5,"is_active":false,"user_approved":false},)"
        R"({"id":2,"original":"teh","corrected":"the","frequency":2,"confidence":0.8,)"
        R"("first_seen":2,"last_seen":3,"is_active":false,"user_approved":false}])");
    ASSERT_TRUE(imported.has_value()) << imported.error();
    EXPECT_EQ(*imported, 2u);
    const Row row = must("teh", "the");
    EXPECT_EQ(row.frequency, 4);
    EXPECT_DOUBLE_EQ(row.confidence, 0.8);
    EXPECT_EQ(row.first_seen, 1);
    EXPECT_EQ(row.last_seen, 5);
    EXPECT_TRUE(row.is_active);
    EXPECT_EQ(row_count(), 1);
}

}  // namespace
}  // namespace wim_dax::correction_tracker
