/*
 * Checks the two steps that prepare features on numbered rows, so that each output value shows
 * where it came from. apply_lfr joins overlapping windows of rows into wider ones, and apply_cmvn
 * shifts and scales the columns in place.
 */
#include "stt/engines/lfr.h"

#include <gtest/gtest.h>

namespace wim_dax::stt::engines {
namespace {

// T rows of 2 columns; row r holds r and r + 0.5.
FeatureMatrix numbered_rows(std::size_t rows) {
    FeatureMatrix features(rows, 2);
    for (std::size_t r = 0; r < rows; ++r) {
        features.row(r)[0] = static_cast<float>(r);
        features.row(r)[1] = static_cast<float>(r) + 0.5f;
    }
    return features;
}

TEST(LowFrameRate, StacksWholeWindowsOnly) {
    const struct {
        std::size_t rows;
        // With windows of 7 rows moved on by 6, the count is 1 + (rows - 7) / 6, rounded down: 12
        // rows give 1 and 13 give 2. Rows left over are dropped, not padded.
        std::size_t stacked;
    } cases[] = {{0, 0}, {6, 0}, {7, 1}, {12, 1}, {13, 2}, {19, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        const FeatureMatrix stacked = apply_lfr(numbered_rows(c.rows), 7, 6);
        EXPECT_EQ(stacked.rows, c.stacked);
        // The width is 7 × 2 even when no row comes out.
        EXPECT_EQ(stacked.cols, 14u);
    }
}

TEST(LowFrameRate, SecondRowConcatenatesInputRowsSixToTwelve) {
    const FeatureMatrix stacked = apply_lfr(numbered_rows(13), 7, 6);
    ASSERT_EQ(stacked.rows, 2u);
    std::vector<float> expected;
    // Row 6 also closes the first window, since windows overlap by one row.
    for (int r = 6; r <= 12; ++r) {
        expected.push_back(static_cast<float>(r));
        expected.push_back(static_cast<float>(r) + 0.5f);
    }
    const auto row = stacked.row(1);
    EXPECT_EQ(std::vector<float>(row.begin(), row.end()), expected);
}

TEST(LowFrameRate, CmvnAddsTheOffsetThenScales) {
    FeatureMatrix features = numbered_rows(2);
    const std::vector<float> neg_mean{-1.0f, 0.5f, 100.0f};
    const std::vector<float> inv_stddev{2.0f, 0.5f, 100.0f};
    apply_cmvn(features, neg_mean, inv_stddev);
    // Column 0 gives (0 - 1) × 2 = -2 and (1 - 1) × 2 = 0; column 1 gives (0.5 + 0.5) × 0.5 = 0.5
    // and (1.5 + 0.5) × 0.5 = 1. The third entry of each list has no column and is ignored.
    EXPECT_EQ(features.values, (std::vector<float>{-2.0f, 0.5f, 0.0f, 1.0f}));

    // Lists shorter than the width normalise only the columns they reach.
    FeatureMatrix partial = numbered_rows(1);
    const std::vector<float> one{1.0f};
    // The shorter list decides: column 0 becomes (0 + 1) × 2, while column 1 stays 0.5 although a
    // scale for it exists.
    apply_cmvn(partial, one, inv_stddev);
    EXPECT_EQ(partial.values, (std::vector<float>{2.0f, 0.5f}));
}

}  // namespace
}  // namespace wim_dax::stt::engines
