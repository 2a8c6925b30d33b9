/*
 * Fixes the rules behind a report's figures: how text is split and normalised, how word error rate
 * and percentile positions are computed, and how summarize() combines the entry results. The
 * functions are called directly on literal values, without files or engines. Error rate and
 * normalised form must split words alike, so both tables carry the same hyphen and apostrophe
 * cases.
 */
#include "cli/regression/regression_metrics.h"

#include <gtest/gtest.h>

namespace wim_dax::cli::regression {
namespace {

TEST(RegressionMetrics, WordErrorRateCountsEditsOverReferenceWords) {
    // "a x c d" against "a b c" is one substitution and one insertion over three words, 2/3. Extra
    // words can push the rate above 1: four insertions over one word give 4. A typographic
    // apostrophe splits "don’t" into two words, hence two edits over one. A reference without
    // words gives 0 for an empty hypothesis and 1 for "word".
    const struct {
        const char* reference;
        const char* hypothesis;
        float expected;
    } cases[] = {
        {"Hello, world!", "hello world", 0.0f},
        {"a b c", "a x c d", 2.0f / 3.0f},
        {"?!, ...", "", 0.0f},
        {"?!, ...", "word", 1.0f},
        {"", "", 0.0f},
        {"don't", "don\u2019t", 2.0f},
        {"don't", "DON'T", 0.0f},
        {"one", "one two three four five", 4.0f},
        {"Straße 42", "strasse 42", 0.5f},
        {"e-mail", "e mail", 0.0f},
        {"٣ apples", "٣ apples", 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(word_error_rate(c.reference, c.hypothesis), c.expected)
            << c.reference << " / " << c.hypothesis;
    }
}

TEST(RegressionMetrics, NormalizedFormsJoinTheLowerCasedWords) {
    const struct {
        const char* text;
        const char* normalized;
    } cases[] = {
        {"Hello, World!", "hello world"}, {"e-mail", "e mail"},        {"don't", "don't"},
        {"don\u2019t", "don t"},          {"  ÉCOLE\tⅫ  ", "école ⅻ"}, {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_for_match(c.text), c.normalized) << c.text;
    }
    EXPECT_EQ(tokenize_for_wer("İ"), std::vector<std::string>{"i\u0307"})
        << "full lower-case mapping, which may give several characters";
}

TEST(RegressionMetrics, PercentileIndexRoundsHalvesAwayFromZero) {
    // The index is (count - 1) times the fraction, rounded: 20 values at 0.5 give 9.5, so 10, and
    // at 0.95 give 18.05, so 18.
    const struct {
        std::size_t count;
        float fraction;
        std::size_t index;
    } cases[] = {
        {1, 0.5f, 0},   {1, 0.95f, 0},   {2, 0.5f, 1},   {2, 0.95f, 1},
        {20, 0.5f, 10}, {20, 0.95f, 18}, {21, 0.5f, 10}, {21, 0.95f, 19},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentile_index(c.count, c.fraction), c.index)
            << c.count << " values at " << c.fraction;
    }
}

RegressionEntryResult processed(float raw_wer, float final_wer, std::uint64_t latency,
                                std::optional<float> rtf = std::nullopt) {
    return {.raw_wer = raw_wer,
            .final_wer = final_wer,
            .stt_latency_ms = latency,
            .stt_real_time_factor = rtf};
}

TEST(RegressionMetrics, SummaryClassifiesWithTheMarginAndSkipsFailures) {
    // Raw minus final rate is 0, 0.05, -0.25 and 0.00005 for the processed entries: unchanged,
    // improved, worsened, and unchanged within the margin.
    std::vector<RegressionEntryResult> results = {
        processed(0.25f, 0.25f, 100, 0.5f),
        processed(0.30f, 0.25f, 300, 0.1f),
        processed(0.25f, 0.5f, 200),
        processed(0.5f, 0.5f - 0.00005f, 400, 0.3f),
        {.error = "WAV file has no channels: x.wav"},
    };
    results[0].raw_exact_match = true;
    results[1].final_normalized_match = true;
    results[4].raw_exact_match = true;  // a failed entry's flags are not counted

    const auto s = summarize(results);
    EXPECT_EQ(s.total_entries, 5u);
    EXPECT_EQ(s.processed_entries, 4u);
    EXPECT_EQ(s.failed_entries, 1u);
    EXPECT_EQ(s.raw_exact_matches, 1u);
    EXPECT_EQ(s.final_normalized_matches, 1u);
    EXPECT_EQ(s.improved_entries, 1u);
    EXPECT_EQ(s.worsened_entries, 1u);
    EXPECT_EQ(s.unchanged_entries, 2u) << "a difference inside the margin is no change";
    EXPECT_FLOAT_EQ(s.average_raw_wer, (0.25f + 0.30f + 0.25f + 0.5f) / 4);
    // The sorted latencies are 100, 200, 300 and 400. The median position 1.5 rounds to index 2,
    // and 2.85 rounds to index 3.
    EXPECT_EQ(s.stt_latency_ms_p50, 300u);
    EXPECT_EQ(s.stt_latency_ms_p95, 400u);
    EXPECT_EQ(s.stt_latency_ms_max, 400u);
    EXPECT_FLOAT_EQ(s.stt_rtf_p50, 0.3f) << "only the entries that have a factor";
    EXPECT_FLOAT_EQ(s.stt_rtf_p95, 0.5f);

    // The latencies are out of order on purpose: without sorting, the middle element would be 300.
    const auto three =
        summarize(std::vector{processed(0, 0, 100), processed(0, 0, 300), processed(0, 0, 200)});
    EXPECT_EQ(three.stt_latency_ms_p50, 200u);
    EXPECT_EQ(three.stt_latency_ms_p95, 300u);
    EXPECT_EQ(three.stt_latency_ms_max, 300u);

    // With nothing processed the average must be 0, not the result of dividing by zero, and the
    // percentiles must not index an empty list.
    const auto none = summarize({});
    EXPECT_EQ(none.processed_entries, 0u);
    EXPECT_EQ(none.average_raw_wer, 0.0f);
    EXPECT_EQ(none.stt_latency_ms_max, 0u);
    EXPECT_EQ(none.stt_rtf_p95, 0.0f);
}

}  // namespace
}  // namespace wim_dax::cli::regression
