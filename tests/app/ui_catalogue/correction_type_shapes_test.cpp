// The stored correction on its table: the keys a reader may miss, the ones it may not, and its
// description.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/ui_catalogue/table_text.h"
#include "app/ui_catalogue/type_shapes.h"
#include "app/ui_catalogue/types/correction_tracker/store.h"
#include "bindings/json/json_writer.h"
#include "correction_tracker/correction_record_fields.h"

namespace wim_dax::bindings {
namespace {

using correction_tracker::StoredCorrection;
using test::read_text;

// Used for the golden text and for the group comparison alike. The nested application record and
// both enumerations are listed on their own, since each has its own description.
constexpr std::string_view kCorrectionTypeNames[] = {
    "StoredCorrection",
    "CorrectionSourceKind",
    "CorrectionAutoApply",
    "CorrectionAutoApplyStatus",
};

// Every key but the four with default and the nullable application.
constexpr std::string_view kLeanCorrection =
    R"({"id":-3,"original":"teh","corrected":"the","frequency":2,"confidence":0.8,)"
    R"("first_seen":100,"last_seen":200,"is_active":true,"user_approved":false})";

TEST(CorrectionTypeShapes, DefaultedKeysMayBeMissing) {
    // The reader gets an owned string, because the constant is a string_view. All fields missing
    // from it must be filled from defaults.
    const auto read = read_text<StoredCorrection>(std::string(kLeanCorrection));
    ASSERT_TRUE(read) << read.error();
    // The id is signed and keeps a negative value, whereas a negative frequency is refused in the
    // next test.
    EXPECT_EQ(read->id, -3);
    EXPECT_FALSE(read->exact_only);
    EXPECT_EQ(read->source_app, std::nullopt);
    EXPECT_EQ(read->source_kind, correction_tracker::CorrectionSourceKind::AutoLearned);
    EXPECT_TRUE(read->disabled_bundle_ids.empty());
    EXPECT_EQ(read->auto_apply, correction_tracker::CorrectionAutoApply{});
    // Writing the record back puts in the keys that the input lacked, at their places in the table
    // and not at the end: exact_only comes right after confidence. The default auto_apply is
    // written in full, including its thresholds of 3 and 0.74.
    EXPECT_EQ(*write_json_text(*read),
              R"({"id":-3,"original":"teh","corrected":"the","frequency":2,"confidence":0.8,)"
              R"("exact_only":false,"source_app":null,"source_kind":"auto_learned",)"
              R"("disabled_bundle_ids":[],"first_seen":100,"last_seen":200,"is_active":true,)"
              R"("user_approved":false,"auto_apply":{"status":"candidate","eligible":false,)"
              R"("effective_confidence":0.0,"min_frequency":3,"min_confidence":0.74,)"
              R"("confirmations_remaining":0}})");
}

TEST(CorrectionTypeShapes, RequiredKeysAndValueSetsAreChecked) {
    struct Case {
        std::string from;
        std::string to;
        std::string error;
    };
    // Each case is one edit of the lean text. The first takes the comma away together with the key
    // so that the rest stays valid JSON, and the error is then about the missing field and not
    // about syntax.
    const Case cases[] = {
        {R"(,"last_seen":200)", "", "missing field `last_seen`"},
        {R"("frequency":2)", R"("frequency":-2)", "invalid value: integer `-2`, expected u32"},
        {R"("user_approved":false)", R"("user_approved":false,"source_kind":"ObservedEdit")",
         "unknown variant `ObservedEdit`"},
    };
    for (const auto& c : cases) {
        std::string text(kLeanCorrection);
        // The text in from must occur in kLeanCorrection. If it does not, find returns npos and
        // replace throws std::out_of_range.
        text.replace(text.find(c.from), c.from.size(), c.to);
        const auto read = read_text<StoredCorrection>(text);
        ASSERT_FALSE(read) << text;
        EXPECT_TRUE(read.error().starts_with(c.error)) << read.error();
    }
    std::string observed(kLeanCorrection);
    // Inserting at size() - 1 puts the new keys just before the closing brace, which must
    // therefore be the last character of the constant.
    observed.insert(observed.size() - 1, R"(,"source_kind":"observed_edit","source_app":"Pad")");
    const auto read = read_text<StoredCorrection>(observed);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->source_kind, correction_tracker::CorrectionSourceKind::ObservedEdit);
    EXPECT_EQ(read->source_app, "Pad");
}

TEST(CorrectionTypeShapes, DescriptionsEqualTheWrittenTables) {
    EXPECT_EQ(test::described_text(kCorrectionTypeNames),
              test::golden_text("correction_type_shapes.txt"));
    // Both sides are sets, so a type added to the group fails here until it is listed above.
    EXPECT_EQ(test::grouped_names(app::ui_catalogue::types::kCorrectionTrackerStoreTypes),
              std::set<std::string_view>(std::begin(kCorrectionTypeNames),
                                         std::end(kCorrectionTypeNames)));
}

}  // namespace
}  // namespace wim_dax::bindings
