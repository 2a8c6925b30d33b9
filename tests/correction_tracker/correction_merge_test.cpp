/*
 * Checks which stored corrections load_active_corrections adds to the personal dictionary, in what
 * order and with what priority. A test puts rows into the fixture's store, adjusts the settings
 * copy where it needs to, and reads the combined list back through merged() or learned(). Personal
 * entries are expected first, then approved rows, then learned rows that pass the frequency and
 * plausibility conditions. When the store cannot be read, the expected result is the personal
 * dictionary alone, together with one warning.
 */
#include <gtest/gtest.h>

#include "settings/field/correction_tracking_enabled.h"
#include "settings/field/personal_dictionary.h"
#include "settings/settings_copy.h"
#include "store_fixture.h"
#include "support/log_capture.h"

namespace wim_dax::correction_tracker {
namespace {

using settings::DictionaryEntry;
using test::Row;

class CorrectionMerge : public test::StoreTest {
protected:
    std::vector<DictionaryEntry> merged(const std::optional<std::string>& target = std::nullopt) {
        return load_active_corrections(*settings_, *store_, target);
    }

    // The learned part of the result: spoken -> written with its priority.
    std::vector<std::string> learned(const std::optional<std::string>& target = std::nullopt) {
        std::vector<std::string> out;
        const auto entries = merged(target);
        // Starts behind the personal entries, so it relies on their standing at the front with
        // none dropped: with one personal entry and three merged ones, indexes 1 and 2 are
        // returned.
        for (std::size_t i = settings::field::personal_dictionary(*settings_).size();
             i < entries.size(); ++i) {
            out.push_back(entries[i].spoken + "->" + entries[i].written + "@" +
                          std::to_string(entries[i].priority));
        }
        return out;
    }

    settings::SettingsCopy settings_;
};

// Approval replaces the usual conditions: frequency 0 is enough for the approved row, and it gets
// 255 whatever its count. The switch governs only the unapproved row.
TEST_F(CorrectionMerge, WithTrackingOffOnlyApprovedRowsJoinAtTheTopPriority) {
    insert({.original = "teh",
            .corrected = "the",
            .frequency = 0,
            .confidence = 1.0,
            .user_approved = true,
            .exact_only = true});
    insert({.original = "recieve",
            .corrected = "receive",
            .frequency = 9,
            .confidence = 0.95,
            .source_kind = "observed_edit"});
    settings::field::correction_tracking_enabled(*settings_) = false;
    const auto entries = merged();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (DictionaryEntry{.spoken = "teh",
                                           .written = "the",
                                           .priority = 255,
                                           .case_sensitive = false,
                                           .exact_only = true}));
    // The same two rows are read again, so only the switch can account for the added entry. Its 34
    // fits 4 x 9 x 0.966667 = 34.8 with the fraction cut; 0.966667 is the pair's plausibility
    // score, which beats the stored 0.95.
    settings::field::correction_tracking_enabled(*settings_) = true;
    EXPECT_EQ(learned(), (std::vector<std::string>{"teh->the@255", "recieve->receive@34"}));
}

TEST_F(CorrectionMerge, SwitchedOffRowsNeverJoin) {
    insert({.original = "teh", .corrected = "the", .is_active = false, .user_approved = true});
    insert({.original = "recieve", .corrected = "receive", .frequency = 9, .is_active = false});
    EXPECT_TRUE(learned().empty());
}

TEST_F(CorrectionMerge, ARowSwitchedOffForAnApplicationIsSkippedOnlyThere) {
    insert({.original = "teh",
            .corrected = "the",
            .user_approved = true,
            .disabled_bundle_ids = R"(["org.gnome.Gedit", "firefox"])"});
    // Identifiers match after trimming and without regard to case, so the padded upper-case target
    // still hits "org.gnome.Gedit". A blank target counts like no target and skips nothing.
    const struct {
        std::optional<std::string> target;
        bool joins;
    } cases[] = {
        {"  ORG.GNOME.gedit ", false}, {"firefox", false}, {"thunderbird", true},
        {std::nullopt, true},          {"   ", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(learned(c.target).size(), c.joins ? 1u : 0u) << c.target.value_or("(none)");
    }
}

TEST_F(CorrectionMerge, LearnedRowsJoinOnceConfirmedAndPlausible) {
    insert({.original = "hause",
            .corrected = "house",
            .frequency = 2,
            .confidence = 0.9,
            .source_kind = "observed_edit"});
    // Differs from the row above in its origin: an observed edit needs one confirmation, an
    // imported pair three, so the same count of 2 leaves this one out.
    insert({.original = "recieve",
            .corrected = "receive",
            .frequency = 2,
            .confidence = 0.9,
            .source_kind = "imported"});
    insert({.original = "abcdefg", .corrected = "abcxyzg", .frequency = 50, .confidence = 0.5});
    insert({.original = "walk", .corrected = "work", .frequency = 50, .confidence = 0.99});
    // "abcdefg" -> "abcxyzg" scores 0.8, which lifts the stored 0.5; "walk" -> "work" is none.
    EXPECT_EQ(learned(), (std::vector<std::string>{"abcdefg->abcxyzg@160", "hause->house@7"}));
}

// Rows learned before pairs were stored without their marks: a pair whose period moved into the
// word never applies, and one whose marks both sides share applies without them, since the
// dictionary keeps the marks of the text it matches.
TEST_F(CorrectionMerge, LearnedRowsBringNoMarksIntoTheText) {
    insert({.original = "country.",
            .corrected = "country.z",
            .frequency = 1,
            .confidence = 0.975,
            .source_kind = "observed_edit"});
    insert({.original = "country.z.",
            .corrected = "country.z.z",
            .frequency = 1,
            .confidence = 0.975,
            .source_kind = "observed_edit"});
    // The period shared by both sides is dropped from the entry. One observation is enough here,
    // and 4 x 1 x 0.9 = 3.6 becomes priority 3.
    insert({.original = "munday.",
            .corrected = "monday.",
            .frequency = 1,
            .confidence = 0.9,
            .source_kind = "observed_edit"});
    // Approved, so the pair joins as written although only one side ends in a period; an
    // unapproved pair with such a difference is not plausible.
    insert({.original = "e.g",
            .corrected = "e.g.",
            .frequency = 0,
            .confidence = 1.0,
            .user_approved = true});
    EXPECT_EQ(learned(), (std::vector<std::string>{"e.g->e.g.@255", "munday->monday@3"}));
}

// The expected numbers fit 4 x effective confidence x frequency, with the frequency counted up to
// 50 and the fraction cut. 3 at 0.742857 gives 8.9, so 8; 80 counts as 50 and gives 148.6, so 148;
// 60 at 1.0 gives the full 200.
TEST_F(CorrectionMerge, LearnedPrioritiesGrowWithConfirmationsUpTo200) {
    // "axyzefg" scores about 0.743, "abcxyzg" 0.8.
    insert({.original = "abcdefg", .corrected = "axyzefg", .frequency = 3, .confidence = 0.5});
    insert({.original = "bcdefgh", .corrected = "bxyzfgh", .frequency = 80, .confidence = 0.5});
    insert({.original = "cdefghi", .corrected = "cdexyzi", .frequency = 25, .confidence = 0.9});
    insert({.original = "defghij", .corrected = "defxyzj", .frequency = 60, .confidence = 1.0});
    // The order follows the frequencies 80, 60, 25 and 3 rather than the priorities, which is why
    // 148 stands ahead of 200.
    EXPECT_EQ(learned(), (std::vector<std::string>{"bcdefgh->bxyzfgh@148", "defghij->defxyzj@200",
                                                   "cdefghi->cdexyzi@90", "abcdefg->axyzefg@8"}));
}

TEST_F(CorrectionMerge, TheUsersOwnEntryWinsAndRepeatedOriginalsAllJoin) {
    settings::field::personal_dictionary(*settings_) = {
        {.spoken = "Teh", .written = "THE", .priority = 3}};
    // Differs from the personal "Teh" only in case, which is enough for the stored row to be left
    // out.
    insert({.original = "teh", .corrected = "the", .user_approved = true});
    insert({.original = "colour", .corrected = "color", .frequency = 0, .user_approved = true});
    insert({.original = "colour", .corrected = "Color", .frequency = 4, .user_approved = true});
    const auto entries = merged();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], settings::field::personal_dictionary(*settings_)[0]);
    // Stored rows do not displace one another: both spellings join, the one with frequency 4 ahead
    // of the one with 0.
    EXPECT_EQ(learned(), (std::vector<std::string>{"colour->Color@255", "colour->color@255"}));
}

TEST_F(CorrectionMerge, AnUnreadableStoreLeavesThePersonalDictionary) {
    settings::field::personal_dictionary(*settings_) = {
        {.spoken = "wim dax", .written = "Wim Dax"}};
    // Removes the table under the open store so that the load itself fails; the assertion makes
    // sure that the failure was really set up.
    ASSERT_TRUE(raw().execute_batch("DROP TABLE auto_corrections;").has_value());
    wim_dax::test::LogCapture logs;
    EXPECT_EQ(merged("firefox"), settings::field::personal_dictionary(*settings_));
    EXPECT_EQ(logs.count(log::Level::Warn, "Failed to load corrections from store: "), 1u);
}

// One negative frequency fails the whole load, so the readable "teh" row is lost with it. The
// personal dictionary has no entries here, hence the empty result.
TEST_F(CorrectionMerge, ARowThatCannotBeReadLeavesThePersonalDictionary) {
    insert({.original = "teh", .corrected = "the", .user_approved = true});
    insert({.original = "hause", .corrected = "house", .frequency = -4, .user_approved = true});
    wim_dax::test::LogCapture logs;
    EXPECT_TRUE(merged().empty());
    EXPECT_EQ(logs.count(log::Level::Warn, "Failed to load corrections from store: "), 1u);
}

}  // namespace
}  // namespace wim_dax::correction_tracker
