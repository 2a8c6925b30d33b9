/*
 * Runs the correction commands by name against a test database and checks up to three things
 * around a call: the answer, the rows left in the table and the "corrections-updated" events. Rows
 * are usually put in directly with insert, then changed by a command and read back with stored or
 * get_corrections. The recorder keeps events until it is cleared, so a test clears it before it
 * counts the events of a single step. A second group covers export and import, where the JSON
 * travels as one string.
 */
#include <gtest/gtest.h>

#include "corrections_fixture.h"

namespace wim_dax::commands::corrections {
namespace {

using nlohmann::json;

class CorrectionCommands : public test::CorrectionCommandsTest {};

TEST_F(CorrectionCommands, EachChangeIsAnnouncedWithANullPayload) {
    const std::int64_t id = insert({.original = "teh", .corrected = "the"});
    const struct {
        const char* command;
        json arguments;
    } cases[] = {
        {"toggle_correction", {{"id", id}, {"active", false}}},
        {"set_correction_disabled_apps", {{"id", id}, {"bundleIds", {"firefox"}}}},
        {"update_correction", {{"id", id}, {"original", "tehh"}, {"corrected", "the"}}},
        {"add_manual_correction", {{"original", "a"}, {"corrected", "b"}, {"exactOnly", true}}},
        {"delete_correction", {{"id", id}}},
        {"clear_all_corrections", json::object()},
    };
    // The order matters: the first three commands need the row that delete_correction removes, and
    // clear_all_corrections then removes the pair that add_manual_correction left behind.
    for (const auto& c : cases) {
        events_.clear();
        EXPECT_EQ(ok(c.command, c.arguments), nullptr) << c.command;
        EXPECT_EQ(events_.payloads("corrections-updated"), std::vector<json>{nullptr}) << c.command;
    }
    EXPECT_EQ(row_count(), 0);
}

TEST_F(CorrectionCommands, MissingIdsSucceedChangeNothingAndAnnounce) {
    insert({.original = "teh", .corrected = "the"});
    const std::optional<test::Row> before = stored("teh", "the");
    for (const auto& [command, arguments] : std::vector<std::pair<const char*, json>>{
             {"delete_correction", {{"id", 999}}},
             {"toggle_correction", {{"id", 999}, {"active", false}}},
             {"update_correction", {{"id", 999}, {"original", "x"}, {"corrected", "y"}}},
             {"set_correction_disabled_apps", {{"id", 999}, {"bundleIds", json::array()}}}}) {
        ok(command, arguments);
    }
    // An unknown id is no error, and the announcement does not depend on a row having changed:
    // four calls, four events.
    EXPECT_EQ(updates(), 4u);
    EXPECT_EQ(row_count(), 1);
    EXPECT_EQ(stored("teh", "the")->disabled_bundle_ids, before->disabled_bundle_ids);
    EXPECT_TRUE(stored("teh", "the")->is_active);
}

TEST_F(CorrectionCommands, UpdateTrimsRefusesBlanksAndTakesOverAnotherRowsPair) {
    const std::int64_t id = insert({.original = "hause", .corrected = "house", .frequency = 4});
    insert({.original = "teh", .corrected = "the", .frequency = 9});
    // After trimming, the pair is the one the second row already holds. That row goes, and the
    // updated row keeps its own id and its frequency of 4; the 9 is neither taken over nor added.
    ok("update_correction", {{"id", id}, {"original", "  teh "}, {"corrected", "\tthe"}});
    EXPECT_EQ(row_count(), 1);
    const auto listed = ok("get_corrections");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["id"], id);
    EXPECT_EQ(listed[0]["original"], "teh");
    EXPECT_EQ(listed[0]["frequency"], 4);

    events_.clear();
    const auto refused =
        call("update_correction", {{"id", id}, {"original", " "}, {"corrected", "x"}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Original and corrected text must not be empty");
    EXPECT_EQ(updates(), 0u);
    EXPECT_TRUE(stored("teh", "the").has_value());
}

TEST_F(CorrectionCommands, DisabledAppsAreStoredNormalised) {
    const std::int64_t id = insert({.original = "teh", .corrected = "the"});
    // Blanks around an id are trimmed, an empty id is dropped, and an id that differs from an
    // earlier one in case alone counts as a duplicate, with the first spelling kept. Four entries
    // become two.
    ok("set_correction_disabled_apps",
       {{"id", id}, {"bundleIds", {" org.gnome.Gedit ", "ORG.GNOME.GEDIT", "", "firefox"}}});
    EXPECT_EQ(stored("teh", "the")->disabled_bundle_ids, R"(["org.gnome.Gedit","firefox"])");
    ok("set_correction_disabled_apps", {{"id", id}, {"bundleIds", json::array()}});
    EXPECT_EQ(stored("teh", "the")->disabled_bundle_ids, "[]");
}

TEST_F(CorrectionCommands, AManualCorrectionOfALearnedPairApprovesIt) {
    insert({.original = "teh",
            .corrected = "the",
            .frequency = 3,
            .confidence = 0.6,
            .source_kind = "observed_edit"});
    // The pair exists as a learned row, so this call turns it into a manual, approved one and
    // leaves its frequency at 3. The second call has no row to meet and creates one with frequency
    // 0.
    ok("add_manual_correction", {{"original", "teh"}, {"corrected", "the"}, {"exactOnly", false}});
    ok("add_manual_correction", {{"original", "wim"}, {"corrected", "Wim"}, {"exactOnly", true}});
    const auto listed = ok("get_corrections");
    ASSERT_EQ(listed.size(), 2u);
    for (const auto& correction : listed) {
        EXPECT_EQ(correction["source_kind"], "manual");
        EXPECT_EQ(correction["user_approved"], true);
        EXPECT_EQ(correction["auto_apply"]["status"], "manual");
    }
    EXPECT_EQ(stored("teh", "the")->frequency, 3);
    EXPECT_EQ(stored("wim", "Wim")->frequency, 0);
    EXPECT_TRUE(stored("wim", "Wim")->exact_only);
}

TEST_F(CorrectionCommands, ATranscriptWordIsStoredOnlyWhenItRepairsAMisheardWord) {
    // Refusal is an answer of false, not an error. The refused rows are an unchanged word, a blank
    // original and two pairs whose originals are correctly spelt words; the accepted one is
    // trimmed before it is stored.
    const struct {
        const char* original;
        const char* corrected;
        bool stored;
    } cases[] = {
        {"there", "there", false},      {" ", "the", false},
        {"walk", "work", false},        {"today", "tuesday", false},
        {" recieve ", "receive", true},
    };
    for (const auto& c : cases) {
        events_.clear();
        const auto answer = ok("add_transcript_word_correction",
                               {{"original", c.original}, {"corrected", c.corrected}});
        EXPECT_EQ(answer, c.stored) << c.original;
        EXPECT_EQ(updates(), c.stored ? 1u : 0u) << c.original;
    }
    EXPECT_EQ(row_count(), 1);
    EXPECT_EQ(stored("recieve", "receive")->source_kind, "manual");
}

TEST_F(CorrectionCommands, ClearingAnEmptyTableSucceedsAndAnnounces) {
    EXPECT_EQ(ok("get_corrections"), nlohmann::ordered_json::array());
    ok("clear_all_corrections");
    EXPECT_EQ(updates(), 1u);
}

TEST_F(CorrectionCommands, AFailingStoreAnswersItsErrorAndAnnouncesNothing) {
    insert({.original = "teh", .corrected = "the"});
    // The table is dropped through a second connection to the same database, so the commands meet
    // the missing table when they next use it.
    auto connection = correction_tracker::test::connect_to(db_path());
    ASSERT_TRUE(connection.execute_batch("DROP TABLE auto_corrections;").has_value());
    events_.clear();
    for (const auto& [command, arguments] : std::vector<std::pair<const char*, json>>{
             {"delete_correction", {{"id", 1}}},
             {"clear_all_corrections", json::object()},
             {"add_manual_correction",
              {{"original", "a"}, {"corrected", "b"}, {"exactOnly", false}}},
             {"get_corrections", json::object()}}) {
        const auto result = call(command, arguments);
        ASSERT_FALSE(result.has_value()) << command;
        EXPECT_EQ(result.error(), "no such table: auto_corrections") << command;
    }
    EXPECT_EQ(updates(), 0u);
}

TEST_F(CorrectionCommands, WithoutAStoreEveryCommandSaysSo) {
    // A fresh dispatcher, as the commands are registered here with services that have an event
    // sink and no store. Registration still succeeds; the missing store shows when the command is
    // invoked.
    platform::CommandDispatcher dispatcher;
    ASSERT_TRUE(
        register_correction_commands(dispatcher, std::make_shared<const CorrectionCommandServices>(
                                                     CorrectionCommandServices{.events = &events_}))
            .has_value());
    const auto answer = dispatcher.invoke("get_corrections", "main", json::object());
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Corrections are not available yet.");
}

class CorrectionExport : public test::CorrectionCommandsTest {};

TEST_F(CorrectionExport, AnEmptyTableExportsAsTwoBrackets) {
    EXPECT_EQ(ok("export_corrections"), "[]");
    // The import answers the number of rows it took. Zero rows means no announcement, unlike
    // clearing an empty table, which announces.
    EXPECT_EQ(ok("import_corrections", {{"json", "[]"}}), 0);
    EXPECT_EQ(updates(), 0u);
}

TEST_F(CorrectionExport, OneRowExportsInTheTwoSpaceForm) {
    insert({.original = "teh",
            .corrected = "the",
            .frequency = 0,
            .confidence = 1.0,
            .source_app = "manual",
            .first_seen = 10,
            .last_seen = 20,
            .user_approved = true,
            .source_kind = "manual"});
    // The layout inside the raw string is part of the check, so indentation and key order count.
    // The row has frequency 0, below the minimum of 3, and is still eligible with no confirmations
    // remaining, as its status is manual.
    EXPECT_EQ(ok("export_corrections"), R"([
  {
    "id": 1,
    "original": "teh",
    "corrected": "the",
    "frequency": 0,
    "confidence": 1.0,
    "exact_only": false,
    "source_app": "manual",
    "source_kind": "manual",
    "disabled_bundle_ids": [],
    "first_seen": 10,
    "last_seen": 20,
    "is_active": true,
    "user_approved": true,
    "auto_apply": {
      "status": "manual",
      "eligible": true,
      "effective_confidence": 1.0,
      "min_frequency": 3,
      "min_confidence": 0.74,
      "confirmations_remaining": 0
    }
  }
])");
}

// One import element without `user_approved`; `more` adds members at its start.
std::string element(const char* original, std::int64_t frequency, double confidence, bool active,
                    const char* more = "") {
    std::string text = nlohmann::ordered_json({{"id", 9},
                                               {"original", original},
                                               {"corrected", "x"},
                                               {"frequency", frequency},
                                               {"confidence", confidence},
                                               {"first_seen", 1},
                                               {"last_seen", 2},
                                               {"is_active", active}})
                           .dump();
    // Position 1 is just after the opening brace, so more has to end in a comma:
    // "user_approved":true, gives {"user_approved":true,"id":9 and so on.
    return text.insert(1, more);
}

TEST_F(CorrectionExport, AnElementWithoutApprovalFailsBeforeAnyWrite) {
    // The good element comes first: if rows were written while parsing, it would be in the table
    // when the second one fails.
    const std::string text = "[" + element("a", 1, 1.0, true, R"("user_approved":true,)") + "," +
                             element("b", 1, 1.0, true) + "]";
    const auto result = call("import_corrections", {{"json", text}});
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("Failed to parse corrections JSON: missing field "))
        << result.error();
    EXPECT_EQ(row_count(), 0);
    EXPECT_EQ(updates(), 0u);
}

TEST_F(CorrectionExport, ImportMergesIntoExistingPairsAndAnnouncesOnce) {
    insert({.original = "a",
            .corrected = "x",
            .frequency = 5,
            .confidence = 0.9,
            .is_active = false,
            .source_kind = "observed_edit"});
    const std::string text =
        "[" + element("a", 2, 0.95, false, R"("user_approved":false,)") + "," +
        element("b", 2, 0.95, false,
                R"("user_approved":false,"source_kind":"observed_edit","source_app":"gedit",)") +
        "]";
    EXPECT_EQ(ok("import_corrections", {{"json", text}}), 2);
    EXPECT_EQ(updates(), 1u);
    const auto a = stored("a", "x");
    // The stored 5 stays against the imported 2, not replaced and not summed to 7, while the
    // confidence goes up from 0.9 to 0.95. The pair also becomes active although both the stored
    // row and the element say inactive.
    EXPECT_EQ(a->frequency, 5);
    EXPECT_DOUBLE_EQ(a->confidence, 0.95);
    EXPECT_TRUE(a->is_active);
    const auto b = stored("b", "x");
    // A new pair keeps the element's inactive flag, but it counts as approved, and both source
    // fields read "imported" whatever the element names.
    EXPECT_FALSE(b->is_active);
    EXPECT_TRUE(b->user_approved);
    EXPECT_EQ(b->source_kind, "imported");
    EXPECT_EQ(b->source_app, "imported");
}

}  // namespace
}  // namespace wim_dax::commands::corrections
