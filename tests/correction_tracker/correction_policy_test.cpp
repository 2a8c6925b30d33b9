/*
 * Checks the rules that decide whether a stored correction may be applied without asking, and how
 * such records are read and written. evaluate_auto_apply turns a row and its origin into a
 * verdict, and resolve_source_kind supplies that origin when the stored value does not settle it.
 * The JSON tests hold the record format to an exact text and to refusal of incomplete input. The
 * listing tests then run origin, disabled applications and verdict together on rows from the
 * store.
 */
#include <gtest/gtest.h>

#include "correction_tracker/correction_records.h"
#include "store_fixture.h"

namespace wim_dax::correction_tracker {
namespace {

using Kind = CorrectionSourceKind;
using Status = CorrectionAutoApplyStatus;

// One row with its origin and the verdict expected for it; eligibility is not listed because the
// test derives it from the status.
struct VerdictCase {
    const char* name;
    StoredCorrection row;
    Kind kind;
    Status status;
    double effective;
    std::uint32_t min_frequency;
    std::uint32_t remaining;
};

// Leaves source_kind at its default. The verdict tests pass the origin separately, so a test that
// needs it in the record must set it there as well.
StoredCorrection row(const char* original, const char* corrected, std::uint32_t frequency,
                     double confidence, bool active = true, bool approved = false) {
    return {.original = original,
            .corrected = corrected,
            .frequency = frequency,
            .confidence = confidence,
            .is_active = active,
            .user_approved = approved};
}

// The checks have an order of precedence. Switched off beats approved, and approved beats
// implausible, which is why "walk" to "work" can be Manual. An implausible pair is Blocked at any
// count, and only a plausible one is weighed by its confirmations: 2 of 3 gives Candidate with 1
// remaining, 3 of 3 gives Active.
TEST(CorrectionPolicy, DecidesWhetherARowMayBeAppliedAutomatically) {
    // "abcdefg" -> "abcxyzg" scores 0.8 and "axyzefg" about 0.743; "walk" -> "work" is no repair.
    const VerdictCase cases[] = {
        {"InactiveApprovedIsDisabled", row("teh", "the", 5, 0.6, false, true), Kind::Manual,
         Status::Disabled, 0.6, 3, 0},
        {"ApprovedWithoutObservationsIsManual", row("walk", "work", 0, 0.3, true, true),
         Kind::Manual, Status::Manual, 1.0, 3, 0},
        {"ObservedOnceIsActive", row("abcdefg", "abcxyzg", 1, 0.8), Kind::ObservedEdit,
         Status::Active, 0.8, 1, 0},
        {"LearnedTwiceIsACandidate", row("abcdefg", "abcxyzg", 2, 0.8), Kind::AutoLearned,
         Status::Candidate, 0.8, 3, 1},
        {"ImplausibleIsBlocked", row("walk", "work", 40, 0.99), Kind::ObservedEdit, Status::Blocked,
         0.99, 1, 0},
        {"ImplausibleUnconfirmedKeepsItsRemaining", row("walk", "work", 0, 0.2), Kind::Imported,
         Status::Blocked, 0.2, 3, 3},
        {"TheScoreLiftsALowStoredConfidence", row("abcdefg", "axyzefg", 3, 0.5), Kind::Imported,
         Status::Active, 0.742857, 3, 0},
        {"NeverNegativeRemaining", row("recieve", "receive", 7, 0.2), Kind::AutoLearned,
         Status::Active, 0.966667, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto verdict = evaluate_auto_apply(c.row, c.kind);
        EXPECT_EQ(verdict.status, c.status);
        EXPECT_EQ(verdict.eligible, c.status == Status::Manual || c.status == Status::Active);
        // The table holds rounded values such as 0.742857, so equality would fail. Effective
        // confidence is 1.0 for an approved row and the higher of stored value and score for a
        // plausible learned one; disabled and blocked rows keep the stored value, 0.6 and 0.99
        // here.
        EXPECT_NEAR(verdict.effective_confidence, c.effective, 1e-6);
        EXPECT_EQ(verdict.min_frequency, c.min_frequency);
        // The threshold is the same for each origin, unlike the frequency, which is 1 for observed
        // edits and 3 otherwise. The 0.742857 case passes it narrowly.
        EXPECT_DOUBLE_EQ(verdict.min_confidence, 0.74);
        // Never drops below zero: 7 confirmations against a minimum of 3 leave 0. A blocked row
        // still reports its gap, 3 at frequency 0.
        EXPECT_EQ(verdict.confirmations_remaining, c.remaining);
    }
}

TEST(CorrectionPolicy, ResolvesTheOriginAlsoOfRowsWithoutAStoredKind) {
    // A specific stored kind wins over the other columns, so "observed_edit" stays even with the
    // source "manual". For "auto_learned" on an approved row the source decides: "manual" and
    // "imported" name the origin themselves, and an application or no source means an observed
    // edit. An unknown kind on an unapproved row counts as AutoLearned.
    const struct {
        const char* stored;
        bool approved;
        std::optional<std::string> source_app;
        Kind kind;
    } cases[] = {
        {"manual", false, std::nullopt, Kind::Manual},
        {"observed_edit", true, "manual", Kind::ObservedEdit},
        {"imported", false, std::nullopt, Kind::Imported},
        {"something", false, "imported", Kind::AutoLearned},
        {"auto_learned", true, "imported", Kind::Imported},
        {"auto_learned", true, "manual", Kind::Manual},
        {"auto_learned", true, std::nullopt, Kind::ObservedEdit},
        {"auto_learned", true, "org.gnome.gedit", Kind::ObservedEdit},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_source_kind(c.stored, c.approved, c.source_app), c.kind)
            << c.stored << " " << c.approved << " " << c.source_app.value_or("NULL");
    }
}

TEST(CorrectionPolicy, ReadsDisabledApplicationListsCleanedOrAsNone) {
    // Entries are trimmed, and of names that differ only in case the first spelling stays. A list
    // is taken whole or not at all: the number in ["a", 3] discards "a" too, so such a row is
    // disabled for no application.
    const struct {
        const char* stored;
        std::vector<std::string> ids;
    } cases[] = {
        {R"([" com.A ", "COM.a", ""])", {"com.A"}},
        {R"(["firefox", "Gedit", "FIREFOX", " gedit"])", {"firefox", "Gedit"}},
        {"oops", {}},
        {"", {}},
        {R"(["a", 3])", {}},
        {R"(["a"] extra)", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_disabled_bundle_ids(c.stored), c.ids) << c.stored;
    }
}

TEST(CorrectionPolicy, ARecordIsWrittenInDeclarationOrderAndReadWithItsDefaults) {
    StoredCorrection record = row("teh", "the", 2, 0.85);
    record.id = 7;
    record.source_app = "org.gnome.gedit";
    record.source_kind = Kind::ObservedEdit;
    record.disabled_bundle_ids = {"firefox"};
    record.first_seen = 10;
    record.last_seen = 20;
    // Evaluated after the origin is set, because the origin changes the verdict: frequency 2 is
    // enough for an observed edit, whereas an auto-learned pair would still lack one confirmation.
    record.auto_apply = evaluate_auto_apply(record, record.source_kind);
    // Compared as text, so the order of the keys and the form of the numbers are part of the
    // check. The stored 0.85 stays beside the effective 0.9, which comes from the score.
    EXPECT_EQ(correction_json(record).dump(),
              R"({"id":7,"original":"teh","corrected":"the","frequency":2,"confidence":0.85,)"
              R"("exact_only":false,"source_app":"org.gnome.gedit","source_kind":"observed_edit",)"
              R"("disabled_bundle_ids":["firefox"],"first_seen":10,"last_seen":20,)"
              R"("is_active":true,"user_approved":false,"auto_apply":{"status":"active",)"
              R"("eligible":true,"effective_confidence":0.9,"min_frequency":1,)"
              R"("min_confidence":0.74,"confirmations_remaining":0}})");

    // Leaves out the optional keys and adds an unknown one, which is ignored. The spaces around
    // the array and the whole number 1 for the confidence are accepted as well.
    const auto read = read_corrections_json(
        R"( [{"id":1,"original":"a","corrected":"b","frequency":0,"confidence":1,)"
        R"("first_seen":0,"last_seen":0,"is_active":true,"user_approved":false,"other":1}] )");
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(read->size(), 1u);
    const StoredCorrection& input = (*read)[0];
    EXPECT_FALSE(input.exact_only);
    EXPECT_EQ(input.source_app, std::nullopt);
    EXPECT_EQ(input.source_kind, Kind::AutoLearned);
    EXPECT_TRUE(input.disabled_bundle_ids.empty());
    // The reader fills in a default verdict and does not evaluate the row, so a caller that needs
    // the real one has to compute it.
    EXPECT_EQ(input.auto_apply, CorrectionAutoApply{});
    EXPECT_DOUBLE_EQ(input.confidence, 1.0);
}

TEST(CorrectionPolicy, RefusesRecordsThatDoNotReadWhole) {
    // Each text breaks one rule, among them an object in place of the array, a missing
    // user_approved, a repeated key, a negative frequency, an unknown origin, a verdict with only
    // its status, and a second document after the first. One bad record refuses the whole text,
    // with no partial result.
    const char* texts[] = {
        R"({"id":1})",
        R"([{"id":1,"original":"a","corrected":"b","frequency":0,"confidence":1,"first_seen":0,)"
        R"("last_seen":0,"is_active":true}])",
        R"([{"id":1,"id":2,"original":"a","corrected":"b","frequency":0,"confidence":1,)"
        R"("first_seen":0,"last_seen":0,"is_active":true,"user_approved":true}])",
        R"([{"id":1,"original":"a","corrected":"b","frequency":-1,"confidence":1,)"
        R"("first_seen":0,"last_seen":0,"is_active":true,"user_approved":true}])",
        R"([{"id":1,"original":"a","corrected":"b","frequency":0,"confidence":1,)"
        R"("first_seen":0,"last_seen":0,"is_active":true,"user_approved":true,)"
        R"("source_kind":"typed"}])",
        R"([{"id":1,"original":"a","corrected":"b","frequency":0,"confidence":1,)"
        R"("first_seen":0,"last_seen":0,"is_active":true,"user_approved":true,)"
        R"("auto_apply":{"status":"active"}}])",
        "[] []",
        "",
    };
    for (const char* text : texts) {
        EXPECT_FALSE(read_corrections_json(text).has_value()) << text;
    }
}

using CorrectionPolicyListing = test::StoreTest;

TEST_F(CorrectionPolicyListing, ListsNewestFirstWithOriginAndVerdict) {
    insert({.original = "teh",
            .corrected = "the",
            .frequency = 0,
            .confidence = 1.0,
            .source_app = "manual",
            .last_seen = 50,
            .user_approved = true,
            .source_kind = "auto_learned",
            .disabled_bundle_ids = R"([" com.A ", "COM.a", ""])"});
    // Inserted second but seen later, 90 against 50, so it must be listed first.
    insert({.original = "abcdefg",
            .corrected = "abcxyzg",
            .frequency = 2,
            .confidence = 0.8,
            .last_seen = 90});
    const auto listed = store_->list_corrections();
    ASSERT_TRUE(listed.has_value()) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].original, "abcdefg");
    // The insert names no origin, and the verdict matches an auto-learned pair: 2 of 3
    // confirmations, so one remains.
    EXPECT_EQ((*listed)[0].auto_apply.status, Status::Candidate);
    EXPECT_EQ((*listed)[0].auto_apply.confirmations_remaining, 1u);
    // The row was stored as "auto_learned"; approval together with the source "manual" makes it
    // Manual, so the listing resolves the origin and does not repeat the column.
    EXPECT_EQ((*listed)[1].source_kind, Kind::Manual);
    EXPECT_EQ((*listed)[1].disabled_bundle_ids, std::vector<std::string>{"com.A"});
    EXPECT_EQ((*listed)[1].auto_apply.status, Status::Manual);
}

// A count that does not fit the unsigned field is an error and is neither skipped nor clamped, so
// the readable "teh" row is not returned either. The message has to name the column so that the
// cause can be found.
TEST_F(CorrectionPolicyListing, ANegativeFrequencyFailsTheWholeListing) {
    insert({.original = "teh", .corrected = "the"});
    insert({.original = "recieve", .corrected = "receive", .frequency = -1});
    const auto listed = store_->list_corrections();
    ASSERT_FALSE(listed.has_value());
    EXPECT_NE(listed.error().find("frequency"), std::string::npos) << listed.error();
}

}  // namespace
}  // namespace wim_dax::correction_tracker
